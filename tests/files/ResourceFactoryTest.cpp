#include "files/File.h"
#include "files/XMLObject.h"
#include "files/XMLTemplate.h"
#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXTexture.h"

#include "ResourceTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace ResourceTestSupport;

namespace {

using ResourceFactoryLoad = ResourceTest;
using ResourceFactoryRegistry = ResourceTest;
using ResourceFactoryKinds = ResourceTest;
using ResourceFactoryDeferred = ResourceTest;

TEST_F(ResourceFactoryLoad, APackedTemplateIsLoadedOnceSharedAndUnregisteredByItsLastRelease)
{
    Put("MyPack/Resources/XML/Hero.xml", "<Hero life=\"3\"><Item>Sword</Item></Hero>");
    Put("MyPack/Resources/Meshes/Body.msh", EmptyMesh("NcP", 2));

    Resource *first = Factory()->GetResource(Resource::kTypeXMLTemplate, String("MyPack/Hero"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsReady());
    EXPECT_TRUE(first->IsPersistant());
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_TRUE(Factory()->IsResourceLoaded(Resource::kTypeXMLTemplate, String("MyPack/Hero")));

    {
        XMLObject xml;
        ASSERT_TRUE(xml.CreateFromResource(first));
        EXPECT_EQ(xml.GetXMLTemplate(), first);
        XMLNode *root = xml.GetDocument().RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Attribute("life"), "3");
        EXPECT_STREQ(root->GetChildValue("Item"), "Sword");
        EXPECT_EQ(first->GetRefCount(), 2u);
    }
    EXPECT_EQ(first->GetRefCount(), 1u);

    Resource *second = Factory()->GetResource(Resource::kTypeXMLTemplate, String("MyPack/Hero"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 2u);

    Resource *mesh = Factory()->GetResource(Resource::kTypeMesh, String("MyPack/Body"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHeaderKind(), Resource::kHeaderNcP);
    EXPECT_EQ(Factory()->GetLoadedPersistantResourceCount(), 2u);

    second->Release();
    first->Release();
    mesh->Release();
    EXPECT_FALSE(Factory()->IsResourceLoaded(Resource::kTypeXMLTemplate, String("MyPack/Hero")));
    EXPECT_EQ(Factory()->GetLoadedPersistantResourceCount(), 0u);
    EXPECT_TRUE(Kernel::GetInstance()->GetPackName().IsEmpty());
}

TEST_F(ResourceFactoryLoad, FailedLoadsRegisterNothingAndWarnUnlessSilent)
{
    Put("Resources/Meshes/Broken.msh", "garbage!");
    for (bool silent : {false, true}) {
        LogRecorder log;
        EXPECT_EQ(Factory()->GetResource(Resource::kTypeMesh, String("Broken"), String(), silent), nullptr);
        EXPECT_EQ(Factory()->GetResource(Resource::kTypeMesh, String("Missing"), String(), silent), nullptr);
        EXPECT_EQ(LogRecorder::Warned("Could not load resource 'Broken'"), !silent);
        EXPECT_EQ(LogRecorder::Warned("Cannot open resource file"), !silent);
        EXPECT_EQ(Factory()->GetResource(Resource::kTypeMesh, String(), String(), silent), nullptr);
        EXPECT_TRUE(LogRecorder::Warned("Bad resource file name"));
    }
    LogRecorder log;
    EXPECT_EQ(Factory()->GetResource(Resource::kTypeNone, String("Hero")), nullptr);
    EXPECT_TRUE(LogRecorder::Warned("Could not load resource : unknown file extension"));
    EXPECT_EQ(Factory()->GetResource(Resource::Type(7), String("Hero")), nullptr);
    EXPECT_TRUE(LogRecorder::Warned("Cannot allocate memory for a resource"));
}

TEST_F(ResourceFactoryLoad, NamesLeavingTheResourceFoldersAreRefused)
{
    oFolder.Put("Secret.msh", Header("NcX", 1));
    char const *const refused[] = {"../Secret", "A/../../Secret", "/etc/passwd", "A\\B", "..", "A/.."};
    for (char const *name : refused) {
        LogRecorder log;
        EXPECT_EQ(Factory()->GetResource(Resource::kTypeMesh, String(name), String(), true), nullptr) << name;
        EXPECT_TRUE(LogRecorder::Warned("leaves the resource folders")) << name;
        EXPECT_FALSE(Factory()->ResourceExists(Resource::kTypeMesh, String(name))) << name;
        EXPECT_EQ(Factory()->DuplicatePersistantResource(Resource::kTypeMesh, String("Hero"), String(name)),
                  nullptr);
    }
    char const *const accepted[] = {"A..B", "..A/B", "Pack/Hero", "A/...", "Hero"};
    for (char const *name : accepted)
        EXPECT_TRUE(ResourceFactory::IsSafeResourceName(String(name))) << name;
}

TEST_F(ResourceFactoryLoad, LoadsStopWhileTheEngineShutsDown)
{
    Put("Resources/Meshes/Body.msh", Header("NcX", 1));
    Kernel::GetInstance()->SetShuttingDown(true);
    LogRecorder log;
    EXPECT_EQ(Factory()->GetResource(Resource::kTypeMesh, String("Body")), nullptr);
    Kernel::GetInstance()->SetShuttingDown(false);
    EXPECT_TRUE(LogRecorder::Warned("Cancelled resource loading because engine will shutdown"));
}

TEST_F(ResourceFactoryLoad, ExistenceLooksAtEveryExtensionOnDisk)
{
    Put("Resources/Textures/Sky.jpg", "x");
    Put("Resources/Textures/Pack/Ground.tga", "x");
    Put("Pack/Resources/Textures/Ground.tga", "x");
    EXPECT_TRUE(Factory()->ResourceExists(Resource::kTypeTexture, String("Sky")));
    EXPECT_TRUE(Factory()->ResourceExists(Resource::kTypeTexture, String("Pack/Ground")));
    EXPECT_FALSE(Factory()->ResourceExists(Resource::kTypeTexture, String("Moon")));
    EXPECT_FALSE(Factory()->ResourceExists(Resource::kTypeMesh, String("Sky")));
    LogRecorder log;
    EXPECT_FALSE(Factory()->ResourceExists(Resource::Type(7), String("Sky"), String(), true));
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

// Textures missing from a work folder that holds no folder of their kind.
// Loading one tries its name at seven paths (one an extension with a
// reader), each with its two tails under the work path; asking whether it
// exists tries nine (one an extension of the kind). Once the work folder is
// listed, every path is answered by the listings kept, and each of the two
// calls looks at the work folder's stamp once: 2 looks a name, 200 for 100
// names and 400 for 200. Each open of a load looked at it again before (7
// looks a name, 700 and 1,400), and each extension asked about was a look
// at the disk besides, which this count did not see.
TEST_F(ResourceFactoryLoad, MissingTexturesLookAtTheWorkFolderOncePerCall)
{
    Put("Other.bin", "o");
    auto const missing = [this](std::string const &name) {
        Resource *texture =
            Factory()->GetResource(Resource::kTypeTexture, String(name.c_str()), String(), true);
        EXPECT_NE(texture, nullptr);
        if (texture == nullptr)
            return;
        EXPECT_TRUE(static_cast<GFXTexture *>(texture)->IsFileMissing());
        texture->Release();
        EXPECT_FALSE(Factory()->ResourceExists(Resource::kTypeTexture, String(name.c_str())));
    };
    // The first miss lists the work folder and keeps the kind folders
    // that it lacks.
    missing("First");
    for (uint32_t n : {100u, 200u}) {
        SCOPED_TRACE(n);
        uint64_t const looks = File::GetDiskProbeCount();
        for (uint32_t i = 0; i < n; ++i)
            missing("Missing" + std::to_string(n) + "_" + std::to_string(i));
        EXPECT_EQ(File::GetDiskProbeCount() - looks, 2 * n);
    }
    // A file put there later is there, under any of the extensions.
    Put("Resources/Textures/Made.atc", "x");
    Put("Resources/Textures/Late.gxt", "x");
    EXPECT_TRUE(Factory()->ResourceExists(Resource::kTypeTexture, String("Made")));
    EXPECT_TRUE(Factory()->ResourceExists(Resource::kTypeTexture, String("Late")));
    EXPECT_FALSE(Factory()->ResourceExists(Resource::kTypeTexture, String("Missing100_0")));
}

// A missing texture is first asked about as the beginning of names: its
// path without an extension, and that path's two tails under the work path
// ("Textures/<name>." and "<name>."), three searches a name. When the
// folders kept lack all three, none of its candidates is looked for on
// disk: 300 searches for 100 names and 600 for 200. Each of the four
// candidates whose reader needs no device feature (ddz, dds, jpg, tga) was
// looked for at its path and its two tails before, twelve a name (1,200
// and 2,400). Either way the work folder's stamp is looked at once a load.
TEST_F(ResourceFactoryLoad, MissingTexturesAreAskedAboutOnceByTheBeginningOfTheirNames)
{
    Put("Other.bin", "o");
    auto const missing = [this](std::string const &name) {
        Resource *texture =
            Factory()->GetResource(Resource::kTypeTexture, String(name.c_str()), String(), true);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(static_cast<GFXTexture *>(texture)->IsFileMissing());
        texture->Release();
    };
    // The first miss lists the work folder and keeps the kind folders
    // that it lacks.
    missing("First");
    for (uint32_t n : {100u, 200u}) {
        SCOPED_TRACE(n);
        uint64_t const searches = File::GetDiskSearchCount();
        uint64_t const looks = File::GetDiskProbeCount();
        for (uint32_t i = 0; i < n; ++i)
            missing("Missing" + std::to_string(n) + "_" + std::to_string(i));
        EXPECT_EQ(File::GetDiskSearchCount() - searches, 3 * n);
        EXPECT_EQ(File::GetDiskProbeCount() - looks, n);
    }
}

// A download cache that holds one file of one byte and notes every path it
// is asked about, in place while it lives.
struct OneFileCache
{
    OneFileCache() { File::SetOpenCacheFileCallback(Open, this); }
    ~OneFileCache() { File::SetOpenCacheFileCallback(nullptr, nullptr); }
    OneFileCache(OneFileCache const &) = delete;
    OneFileCache &operator=(OneFileCache const &) = delete;
    static bool Open(String &path, Buffer *buffer, float *progress, uint32_t &, uint32_t &size, void *owner)
    {
        auto *cache = static_cast<OneFileCache *>(owner);
        cache->asked.push_back(path.GetBuffer());
        if (cache->held != path.GetBuffer())
            return false;
        *progress = 1.0f;
        size = 1;
        if (buffer != nullptr)
            buffer->AddData(1, "x");
        return true;
    }
    std::string held;
    std::vector<std::string> asked;
};

// Once the folders are known to lack a texture's name, each candidate that
// a reader would open (ddz, dds, jpg and tga, without the device's
// features) is asked of the preloaded copies, the packs and the download
// cache without a file: no open for 100 or 200 missing names, where each
// candidate was opened before (4 a name: 400 and 800), and the cache is
// asked once a candidate either way (400 and 800). A candidate only the
// cache holds is still opened and read, after the three before it were
// asked about and not opened: 1 open and 5 asks (4 opens and 4 asks
// before), and the reader says the byte is too short for an image.
TEST_F(ResourceFactoryLoad, TextureCandidatesFoundNowhereOpenNoFile)
{
    OneFileCache cache;
    cache.held = sWork + "Resources/Textures/Cached.tga";
    auto const load = [this](std::string const &name) {
        Resource *texture =
            Factory()->GetResource(Resource::kTypeTexture, String(name.c_str()), String(), true);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(static_cast<GFXTexture *>(texture)->IsFileMissing());
        texture->Release();
    };
    load("First");
    for (uint32_t n : {100u, 200u}) {
        SCOPED_TRACE(n);
        uint64_t const opens = File::GetLoadOpenCount();
        size_t const asked = cache.asked.size();
        for (uint32_t i = 0; i < n; ++i)
            load("Missing" + std::to_string(n) + "_" + std::to_string(i));
        EXPECT_EQ(File::GetLoadOpenCount() - opens, 0u);
        EXPECT_EQ(cache.asked.size() - asked, 4 * n);
    }
    LogRecorder log;
    uint64_t const opens = File::GetLoadOpenCount();
    cache.asked.clear();
    Resource *cached = Factory()->GetResource(Resource::kTypeTexture, String("Cached"));
    ASSERT_NE(cached, nullptr);
    cached->Release();
    EXPECT_EQ(File::GetLoadOpenCount() - opens, 1u);
    std::string const base = sWork + "Resources/Textures/Cached.";
    EXPECT_EQ(cache.asked, (std::vector<std::string>{base + "ddz", base + "dds", base + "jpg", base + "tga",
                                                     base + "tga"}));
    EXPECT_TRUE(LogRecorder::Warned("image file : '" + cache.held + "'"));
}

// A cache hook set without its owner is not asked about a candidate, as an
// open would not ask it: a missing texture opens no file and no cache.
TEST_F(ResourceFactoryLoad, ACacheHookWithoutItsOwnerIsNotAskedAboutCandidates)
{
    OneFileCache cache;
    cache.held = sWork + "Resources/Textures/Ownerless.tga";
    File::SetOpenCacheFileCallback(OneFileCache::Open, nullptr);
    for (char const *name : {"First", "Ownerless", "Elsewhere"}) {
        SCOPED_TRACE(name);
        uint64_t const opens = File::GetLoadOpenCount();
        Resource *texture = Factory()->GetResource(Resource::kTypeTexture, String(name), String(), true);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(static_cast<GFXTexture *>(texture)->IsFileMissing());
        texture->Release();
        if (std::string(name) != "First") {
            EXPECT_EQ(File::GetLoadOpenCount() - opens, 0u);
        }
    }
    EXPECT_TRUE(cache.asked.empty());
}

// Whatever the kept listings hold of a name, in any letter case, at its
// path or at a tail under the work path, its candidates are looked for and
// the file is read: one too short for its kind says so, naming the
// candidate that found it. A name that only another extension has is
// still missing.
TEST_F(ResourceFactoryLoad, ATextureFileBesideMissingOnesIsStillRead)
{
    struct Case
    {
        char const *file;
        char const *name;
        char const *candidate;
    };
    Case const cases[] = {
        {"Resources/Textures/Plain.tga", "Plain", "Resources/Textures/Plain.tga"},
        {"Resources/Textures/lower.TGA", "Lower", "Resources/Textures/Lower.tga"},
        {"Textures/Tail.tga", "Tail", "Resources/Textures/Tail.tga"},
        {"Short.jpg.tga", "Short.jpg", "Resources/Textures/Short.jpg.tga"},
        {"Last.tga", "Last", "Resources/Textures/Last.tga"},
    };
    // The work folder and its missing kind folders are listed and kept.
    Resource *first = Factory()->GetResource(Resource::kTypeTexture, String("First"), String(), true);
    ASSERT_NE(first, nullptr);
    first->Release();
    Put("Resources/Textures/Other.gxt", "x");
    for (Case const &c : cases) {
        SCOPED_TRACE(c.file);
        Put(c.file, "x");
        for (char const *name : {c.name, "Other"}) {
            LogRecorder log;
            Resource *texture = Factory()->GetResource(Resource::kTypeTexture, String(name));
            ASSERT_NE(texture, nullptr);
            EXPECT_TRUE(static_cast<GFXTexture *>(texture)->IsFileMissing());
            texture->Release();
            bool const read = name == c.name;
            EXPECT_EQ(LogRecorder::Warned(std::string("image file : '") + sWork + c.candidate + "'"), read);
            EXPECT_EQ(LogRecorder::Warned("image file"), read);
        }
    }
}

TEST_F(ResourceFactoryLoad, DuplicatesCopyTheFileAndLoadTheCopy)
{
    Put("Resources/Meshes/Body.msh", EmptyMesh("NcI", 1));
    EXPECT_EQ(Factory()->DuplicatePersistantResource(Resource::kTypeMesh, String("Body"), String("Body")),
              nullptr);
    Resource *copy =
        Factory()->DuplicatePersistantResource(Resource::kTypeMesh, String("Body"), String("Body2"));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().GetBuffer(), "Body2");
    EXPECT_EQ(copy->GetHeaderKind(), Resource::kHeaderNcI);
    EXPECT_TRUE(FileUtils::FileExists(String((sWork + "Resources/Meshes/Body2.msh").c_str())));
    copy->Release();
    EXPECT_EQ(Factory()->DuplicatePersistantResource(Resource::kTypeMesh, String("Nothing"), String("Other")),
              nullptr);

    // A target that exists is kept: the duplicate fails with a warning.
    Put("Resources/Meshes/Arm.msh", EmptyMesh("NcP", 1));
    LogRecorder log;
    EXPECT_EQ(Factory()->DuplicatePersistantResource(Resource::kTypeMesh, String("Body"), String("Arm")),
              nullptr);
    EXPECT_EQ(LogRecorder::Warnings().size(), 1u);
    Resource *arm = Factory()->GetResource(Resource::kTypeMesh, String("Arm"), String(), false);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->GetHeaderKind(), Resource::kHeaderNcP);
    arm->Release();
}

TEST_F(ResourceFactoryRegistry, PersistantNamesAreFoundByTypeAndTemporaryNamesUnderAnyType)
{
    Resource *hero = FactoryAccess::CreatePersistant(Resource::kTypeMesh, "Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_FALSE(hero->IsReady());
    EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, "Hero"), hero);
    EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMaterial, "Hero"), nullptr);
    EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, "hero"), nullptr);

    // A second resource under a taken name is not registered, and its end
    // leaves the first one's entry alone.
    Resource *twin = FactoryAccess::CreatePersistant(Resource::kTypeMesh, "Hero");
    ASSERT_NE(twin, nullptr);
    twin->Release();
    EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, "Hero"), hero);

    Resource *temporary = Factory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(temporary, nullptr);
    EXPECT_FALSE(temporary->IsPersistant());
    EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMusic, temporary->GetName().GetBuffer()), temporary);
    EXPECT_EQ(FactoryAccess::Search(Resource::Type(99), temporary->GetName().GetBuffer()), temporary);
    EXPECT_EQ(Factory()->GetLoadedTemporaryResourceCount(Resource::kTypeTexture), 1u);
    EXPECT_EQ(Factory()->GetLoadedPersistantResourceCount(Resource::kTypeMesh), 1u);
    EXPECT_EQ(Factory()->GetLoadedPersistantResourceCount(Resource::Type(99)), 0u);

    Resource *shared = Factory()->GetResource(Resource::kTypeMesh, String("Hero"));
    EXPECT_EQ(shared, hero);
    EXPECT_EQ(hero->GetRefCount(), 2u);
    shared->Release();
    hero->Release();
    temporary->Release();
}

TEST_F(ResourceFactoryRegistry, ATemporaryNameGivesOnlyItsOwnTypeToGetResource)
{
    LogRecorder recorder;
    Resource *texture = Factory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(texture, nullptr);
    String const name = texture->GetName();
    // Callers cast what GetResource gives to the type they asked for: a
    // texture is not handed out as a sound bank, an AI model or a mesh.
    for (Resource::Type type : {Resource::kTypeSoundBank, Resource::kTypeAIModel, Resource::kTypeMesh}) {
        SCOPED_TRACE(int(type));
        LogRecorder::Warnings().clear();
        EXPECT_EQ(Factory()->GetResource(type, name), nullptr);
        EXPECT_TRUE(LogRecorder::Warned(std::string("Resource '") + name.GetBuffer() +
                                        "' is not of the type asked for"));
        EXPECT_EQ(texture->GetRefCount(), 1u);
    }
    Resource *same = Factory()->GetResource(Resource::kTypeTexture, name);
    EXPECT_EQ(same, texture);
    EXPECT_EQ(texture->GetRefCount(), 2u);
    same->Release();
    texture->Release();
}

TEST_F(ResourceFactoryRegistry, TemporaryNamesCountOverAllTypesAndSkipFailures)
{
    Resource *a = Factory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(a, nullptr);
    unsigned first = 0;
    ASSERT_EQ(sscanf(a->GetName().GetBuffer(), "Temporary resource %u", &first), 1);
    {
        LogRecorder log;
        EXPECT_EQ(Factory()->CreateTemporaryResource(Resource::Type(7)), nullptr);
    }
    Resource *b = Factory()->CreateTemporaryResource(Resource::kTypeSound);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->GetName().GetBuffer()), "Temporary resource " + std::to_string(first + 1));
    a->Release();
    b->Release();
}

// Also when no memory is left to list them: none is left behind (the
// sanitizer's leak check sees one that is).
TEST_F(ResourceFactoryRegistry, ReleaseAllGivesEachResourceOneRelease)
{
    for (bool const memoryLeft : {true, false}) {
        SCOPED_TRACE(memoryLeft);
        Resource *kept = FactoryAccess::CreatePersistant(Resource::kTypeMesh, "Kept");
        kept->AddRef();
        FactoryAccess::CreatePersistant(Resource::kTypeMesh, "Gone");
        FactoryAccess::CreatePersistant(Resource::kTypeMesh, "Gone too");
        Factory()->CreateTemporaryResource(Resource::kTypeTexture);
        Factory()->CreateTemporaryResource(Resource::kTypeTexture);
        if (!memoryLeft)
            Memory::FailAllocations(UINT32_MAX);
        Factory()->ReleaseAllResources();
        Memory::FailAllocations(0);
        EXPECT_EQ(Factory()->GetLoadedPersistantResourceCount(), 0u);
        EXPECT_EQ(Factory()->GetLoadedTemporaryResourceCount(), 0u);
        EXPECT_EQ(kept->GetRefCount(), 1u);
        kept->Release();
    }
}

TEST_F(ResourceFactoryRegistry, DumpListsResourcesByKindThenTotals)
{
    {
        LogRecorder log;
        Factory()->DumpContent();
        std::vector<std::string> const expected = {
            "========================================================", "Dumping Resource Factory :",
            "========================================================",
            "========================================================",
            "========================================================"};
        EXPECT_EQ(LogRecorder::Messages(), expected);
    }
    Resource *hero = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Hero");
    Resource *temporary = Factory()->CreateTemporaryResource(Resource::kTypeTexture);
    Resource *body = FactoryAccess::CreatePersistant(Resource::kTypeMesh, "Body");
    body->AddRef();
    LogRecorder log;
    Factory()->DumpContent();
    std::vector<std::string> const &lines = LogRecorder::Messages();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[3],
              "    [000] Textures:       '" + std::string(temporary->GetName().GetBuffer()) + "' (ref:1)");
    EXPECT_EQ(lines[4], "    [001] Textures:       'Hero' (ref:1)");
    EXPECT_EQ(lines[5], "    [002] Meshes:         'Body' (ref:2)");
    EXPECT_EQ(lines[7], "Total Textures:       2");
    EXPECT_EQ(lines[8], "Total Meshes:         1");
    body->Release();
    body->Release();
    hero->Release();
    temporary->Release();
}

TEST_F(ResourceFactoryKinds, EveryKindHasItsFolderExtensionsAndPriority)
{
    struct Case
    {
        Resource::Type eType;
        char const *sFolder;
        char const *sFirstExtension;
        uint32_t iExtensionCount;
        unsigned char iPriority;
        bool bReferences;
    };
    Case const cases[] = {
        {Resource::kTypeTexture, "Textures/", "tga", 9, 22, false},
        {Resource::kTypeMesh, "Meshes/", "msh", 1, 4, true},
        {Resource::kTypeMaterial, "Materials/", "mat", 1, 1, true},
        {Resource::kTypeFont, "Fonts/", "fnt", 1, 5, true},
        {Resource::kTypeScript, "Scripts/", "lua", 2, 11, false},
        {Resource::kTypeXMLTemplate, "XML/", "xml", 1, 12, false},
        {Resource::kTypeAIModel, "AIModels/", "aim", 1, 8, true},
        {Resource::kTypeAnimClip, "AnimClips/", "ani", 1, 13, false},
        {Resource::kTypeAnimBank, "AnimBanks/", "anb", 1, 9, true},
        {Resource::kTypeSkeleton, "Skeletons/", "ske", 1, 14, false},
        {Resource::kTypeSound, "Sounds/", "snd", 1, 20, false},
        {Resource::kTypeMusic, "Musics/", "mus", 1, 21, false},
        {Resource::kTypeParticleSystem, "Particles/", "par", 1, 6, true},
        {Resource::kTypeHUDCursor, "Cursors/", "cur", 1, 15, false},
        {Resource::kTypeMovie, "Movies/", "ogg", 1, 16, false},
        {Resource::kTypeTextureClip, "TextureClips/", "txc", 1, 7, true},
        {Resource::kTypeSoundBank, "SoundBanks/", "snb", 1, 10, true},
        {Resource::kTypeHUDTemplate, "HUD/", "hud", 1, 0, true},
        {Resource::kTypePolygonTrail, "Trails/", "tra", 1, 2, true},
        {Resource::kTypeTextureCube, "TextureCubes/", "tcm", 1, 3, true},
        {Resource::kTypeRenderMap, "RenderMaps/", "rmp", 1, 17, false},
        {Resource::kTypeTerrainHeightMap, "HeightMaps/", "hmp", 1, 18, false},
        {Resource::kTypePixelMap, "PixelMaps/", "pmp", 1, 19, false},
    };
    LogRecorder log;
    for (Case const &c : cases) {
        EXPECT_STREQ(Factory()->GetDirectory(c.eType).GetBuffer(), c.sFolder) << c.eType;
        EXPECT_STREQ(Factory()->GetExtension(c.eType, 0).GetBuffer(), c.sFirstExtension) << c.eType;
        EXPECT_EQ(Factory()->GetExtensionCount(c.eType), c.iExtensionCount) << c.eType;
        EXPECT_EQ(Factory()->GetResourceTypeLoadingPriority(c.eType), c.iPriority) << c.eType;
        EXPECT_EQ(Factory()->CanResourceTypeHaveReferences(c.eType), c.bReferences) << c.eType;
        EXPECT_EQ(Factory()->CanResourceTypeBeStreamed(c.eType), c.eType == Resource::kTypeMovie) << c.eType;
        // Every kind can be created, and its empty resource has its type.
        Resource *made = Factory()->CreateTemporaryResource(c.eType);
        ASSERT_NE(made, nullptr) << c.eType;
        EXPECT_EQ(made->GetType(), c.eType);
        made->Release();
    }
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    EXPECT_STREQ(Factory()->GetExtension(Resource::kTypeTexture, 8).GetBuffer(), "gxt");
    EXPECT_STREQ(Factory()->GetExtension(Resource::kTypeScript, 1).GetBuffer(), "lub");
    EXPECT_TRUE(Factory()->GetExtension(Resource::kTypeScript, 2).IsEmpty());
    EXPECT_TRUE(Factory()->GetDirectory(Resource::Type(7)).IsEmpty());
    EXPECT_STREQ(Factory()->GetDirectory(Resource::kTypeNone).GetBuffer(), "Unknown/");
    EXPECT_STREQ(Factory()->GetExtension(Resource::Type(25), 0).GetBuffer(), "xxx");
    EXPECT_EQ(Factory()->GetExtensionCount(Resource::Type(7)), 0u);
    EXPECT_EQ(Factory()->GetResourceTypeLoadingPriority(Resource::Type(30)), 255);
    EXPECT_TRUE(Factory()->CanResourceTypeHaveReferences(Resource::Type(30)));
    EXPECT_EQ(LogRecorder::Warnings().size(), 2u);
}

TEST_F(ResourceFactoryKinds, TypesComeFromExtensionsAndFileNames)
{
    struct Case
    {
        char const *sFileName;
        Resource::Type eType;
        bool bWarns;
    };
    Case const cases[] = {
        {"a.TGA", Resource::kTypeTexture, false},
        {"hero.tga", Resource::kTypeTexture, false},
        {"x.tpl", Resource::kTypeTexture, false},
        {"hero.gxt", Resource::kTypeNone, false},
        {"hero.lub", Resource::kTypeScript, false},
        {"hero.xml", Resource::kTypeXMLTemplate, false},
        {"h.ogg", Resource::kTypeMovie, false},
        {"h.pmp", Resource::kTypePixelMap, false},
        {"h.hmp", Resource::kTypeTerrainHeightMap, false},
        {"h.abc", Resource::kTypeNone, false},
        {"tga", Resource::kTypeNone, true},
        {"hero.tg", Resource::kTypeNone, true},
        {".tga", Resource::kTypeNone, true},
        {"herotga", Resource::kTypeNone, true},
    };
    for (Case const &c : cases) {
        LogRecorder log;
        EXPECT_EQ(Factory()->GetResourceTypeFromFileName(String(c.sFileName)), c.eType) << c.sFileName;
        EXPECT_EQ(LogRecorder::Warned("Invalid file name"), c.bWarns) << c.sFileName;
    }
    LogRecorder log;
    EXPECT_EQ(Factory()->GetResourceTypeFromExtension(String("TGA")), Resource::kTypeNone);
    EXPECT_TRUE(LogRecorder::Warnings().empty());
    EXPECT_EQ(Factory()->GetResourceTypeFromExtension(String("tgax")), Resource::kTypeNone);
    EXPECT_TRUE(LogRecorder::Warned("Invalid file extension ( 'tgax' )"));
}

TEST_F(ResourceFactoryDeferred, OnePendingLoadCompletesPerFlush)
{
    TestResource *first = nullptr;
    TestResource *second = nullptr;
    ASSERT_TRUE(TestResource::Create(&first));
    ASSERT_TRUE(TestResource::Create(&second));
    Factory()->AddLoadPendingResource(first);
    Factory()->AddLoadPendingResource(first);
    Factory()->AddLoadPendingResource(second);
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(Factory()->GetLoadPendingResourceCount(), 2u);

    EXPECT_EQ(Factory()->FlushLoadPendingResources(), 2u);
    second->bLoaded = true;
    first->bLoaded = true;
    EXPECT_EQ(Factory()->FlushLoadPendingResources(), 1u);
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 2u);
    EXPECT_EQ(Factory()->FlushLoadPendingResources(), 0u);
    EXPECT_EQ(second->GetRefCount(), 1u);

    Factory()->AddLoadPendingResource(first);
    Factory()->RemoveLoadPendingResource(first);
    Factory()->RemoveLoadPendingResource(first);
    EXPECT_EQ(first->GetRefCount(), 1u);
    first->Release();
    second->Release();
}

TEST_F(ResourceFactoryDeferred, ProcessingFlushCompletesEveryFinishedResource)
{
    TestResource *resources[3] = {};
    for (TestResource *&resource : resources) {
        ASSERT_TRUE(TestResource::Create(&resource));
        Factory()->AddProcessingResource(resource);
    }
    resources[0]->bProcessed = true;
    resources[1]->bProcessed = true;
    EXPECT_EQ(Factory()->FlushProcessingResources(), 1u);
    resources[2]->bProcessed = true;
    EXPECT_EQ(Factory()->FlushProcessingResources(), 0u);
    for (TestResource *resource : resources) {
        EXPECT_EQ(resource->GetRefCount(), 1u);
        resource->Release();
    }
}

} // namespace

namespace {

using ResourceFactoryGrowth = ResourceTest;

// Registers a resource among the temporary ones, under the name it has.
struct TemporaryAccess : ResourceFactory
{
    static void Add(Resource *resource)
    {
        (FactoryAccess::Factory()->*&TemporaryAccess::AddTemporaryResource)(resource);
    }
};

// n temporary resources, textures and materials in turn; a lookup of a
// missing name and one of each own name, then each released, the last made
// first, and its name looked up again. A walk of the lists looks at n
// resources for each missing name (n * n), at i + 1 for the i-th name in
// kind order (n(n + 1) / 2); a removal that searches its kind's list looks
// at j + 1 for the j-th of each kind (2 * t(t + 1) / 2 with t = n / 2), and
// the name looked up again walks the i left (n(n - 1) / 2): 10,000 + 5,050 +
// 2,550 + 4,950 = 22,550 for 100, 40,000 + 20,100 + 10,100 + 19,900 = 90,100
// for 200. By name, none.
TEST_F(ResourceFactoryGrowth, TemporaryLookupsAndRemovalsLookAtNoOtherTemporary)
{
    for (uint32_t const n : {100u, 200u}) {
        std::vector<Resource *> made;
        for (uint32_t i = 0; i < n; ++i) {
            made.push_back(Factory()->CreateTemporaryResource(i % 2 == 0 ? Resource::kTypeTexture
                                                                         : Resource::kTypeMaterial));
            ASSERT_NE(made.back(), nullptr);
        }
        uint64_t const before = ResourceFactory::GetTemporaryResourcesVisited();
        for (uint32_t i = 0; i < n; ++i) {
            std::string const missing = "Missing " + std::to_string(i);
            EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, missing.c_str()), nullptr);
        }
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, made[i]->GetName().GetBuffer()), made[i]);
        for (uint32_t i = n; i-- > 0;) {
            std::string const name = made[i]->GetName().GetBuffer();
            made[i]->Release();
            EXPECT_EQ(FactoryAccess::Search(Resource::kTypeTexture, name.c_str()), nullptr);
            EXPECT_EQ(Factory()->GetLoadedTemporaryResourceCount(), i);
        }
        EXPECT_EQ(ResourceFactory::GetTemporaryResourcesVisited() - before, 0u) << n;
    }
}

// Two temporary resources under one name: the lookup gives the one of the
// lower kind whichever was listed first, then the other once it is alone.
TEST_F(ResourceFactoryGrowth, ANameListedTwiceGivesTheLowerKindFirst)
{
    for (bool const soundFirst : {false, true}) {
        SCOPED_TRACE(soundFirst);
        // The name the next temporary resource will have.
        Resource *probe = Factory()->CreateTemporaryResource(Resource::kTypeMesh);
        ASSERT_NE(probe, nullptr);
        unsigned number = 0;
        ASSERT_EQ(sscanf(probe->GetName().GetBuffer(), "Temporary resource %u", &number), 1);
        probe->Release();
        std::string const name = "Temporary resource " + std::to_string(number + 1);

        TestResource *sound = nullptr;
        ASSERT_TRUE(TestResource::Create(&sound));
        sound->SetName(String(name.c_str()));
        if (soundFirst)
            TemporaryAccess::Add(sound);
        Resource *texture = Factory()->CreateTemporaryResource(Resource::kTypeTexture);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(std::string(texture->GetName().GetBuffer()), name);
        if (!soundFirst)
            TemporaryAccess::Add(sound);
        EXPECT_EQ(Factory()->GetLoadedTemporaryResourceCount(), 2u);
        EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, name.c_str()), texture);
        // The first number past the kinds has no table of names, only the
        // temporary lists.
        EXPECT_EQ(FactoryAccess::Search(Resource::Type(ResourceFactory::kTypeCount), name.c_str()), texture);
        texture->Release();
        EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, name.c_str()), sound);
        // Alone again under its name, it is found without a walk.
        uint64_t const walked = ResourceFactory::GetTemporaryResourcesVisited();
        EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, name.c_str()), sound);
        EXPECT_EQ(ResourceFactory::GetTemporaryResourcesVisited(), walked);
        sound->Release();
        EXPECT_EQ(FactoryAccess::Search(Resource::kTypeMesh, name.c_str()), nullptr);
    }
}

using ResourceFactoryKindBound = ResourceTest;

// A kind number past the known kinds has no table of names: a search for it
// reads the temporary lists alone, whatever else the factory holds (here a
// resource waiting for its load to finish).
TEST_F(ResourceFactoryKindBound, ASearchPastTheKindsReadsOnlyTheTemporaryLists)
{
    TestResource *waiting = nullptr;
    ASSERT_TRUE(TestResource::Create(&waiting));
    Factory()->AddLoadPendingResource(waiting);
    ASSERT_EQ(Factory()->GetLoadPendingResourceCount(), 1u);
    Resource *texture = Factory()->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(texture, nullptr);
    Resource::Type const past = Resource::Type(ResourceFactory::kTypeCount);
    EXPECT_EQ(FactoryAccess::Search(past, texture->GetName().GetBuffer()), texture);
    EXPECT_EQ(FactoryAccess::Search(past, "Missing"), nullptr);
    Factory()->RemoveLoadPendingResource(waiting);
    texture->Release();
    waiting->Release();
}

} // namespace
