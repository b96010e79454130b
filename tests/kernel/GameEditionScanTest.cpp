/*
 * Checks that edition data collects the resource references listed in the headers of a game's
 * additional object models. The fixture points the kernel at a scratch folder and creates an empty
 * game; the test writes small model files there, names them in the game, and rebuilds the list
 * from disk. The log is part of the result, since rejected files show up there.
 */
#include "KernelTestSupport.h"

#include "files/File.h"
#include "files/GameEditionData.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "object/ObjectModelFactory.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {
namespace {

using Reference = std::pair<unsigned char, std::string>;

// Writes a model file header with its list of referenced resources (from
// version 6 on) and an empty default object.
void WriteModel(std::string const &path, char const *magic, unsigned char version,
                std::vector<Reference> const &references)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    File file;
    // A fatal assertion in a helper leaves the helper only; the calling test carries on.
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    // The types of the literals set the width of each field, so changing a cast shifts everything
    // after it.
    file << String(magic) << 0u << version << static_cast<unsigned char>(0) << static_cast<unsigned short>(0);
    if (version >= 6) {
        file.BeginWriteSection();
        file << static_cast<unsigned int>(references.size());
        for (Reference const &reference : references)
            file << reference.first << String(reference.second.c_str());
        file.EndWriteSection();
    } else
        file << 0u;
    file << 0u;
    file.BeginWriteSection();
    file.EndWriteSection();
    ASSERT_TRUE(file.Close());
}

class GameEditionScan : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/vantile_edition_XXXXXX";
        sWork = std::string(mkdtemp(pattern)) + "/";
        kernel->SetWorkPath(String(sWork.c_str()));
        pGame = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(pGame, nullptr);
    }
    // Also runs when SetUp stopped early, hence the null check. The game is released while the
    // kernel still exists, before the base class tears down.
    void TearDown() override
    {
        if (pGame != nullptr)
            pGame->Release();
        kernel->SetWorkPath(String());
        std::filesystem::remove_all(sWork);
        KernelFixture::TearDown();
    }
    std::string ModelPath(char const *name) const
    {
        return sWork + kernel->GetObjectModelFactory()->GetRootDirectory().GetBuffer() + name + ".mdo";
    }

    // Ends in a slash, because ModelPath appends to it directly.
    std::string sWork;
    Game *pGame = nullptr;
};

TEST_F(GameEditionScan, ReferencesOfTheAdditionalModelsAreCollectedOnce)
{
    // The files list Body twice, Skin and Theme, which makes three distinct references. Old
    // predates the list, and Bad has one that its magic number must keep out.
    WriteModel(ModelPath("Hero"), "NcP", 6, {{2, "Body"}, {1, "Skin"}});
    WriteModel(ModelPath("Villain"), "NcX", 6, {{2, "Body"}, {12, "Theme"}});
    WriteModel(ModelPath("Old"), "NcI", 5, {});
    WriteModel(ModelPath("Bad"), "XYZ", 6, {{2, "Never"}});
    for (char const *name : {"Hero", "Villain", "Old", "Bad", "Missing"})
        pGame->AddAdditionalObjectModelReference(String(name));

    GameEditionData data;
    data.SetGame(pGame);
    // Seeded so that a rebuild that merely adds to the old list is noticed.
    data.AddImplicitResourceReference(ResourceRef(3, String("Stale")));
    Lines().clear();
    data.RebuildImplicitResourcesReferences();

    EXPECT_EQ(data.GetImplicitResourceReferenceCount(), 3u);
    EXPECT_TRUE(data.HasImplicitResourceReference(Resource::Type(2), String("Body")));
    EXPECT_TRUE(data.HasImplicitResourceReference(Resource::Type(1), String("Skin")));
    EXPECT_TRUE(data.HasImplicitResourceReference(Resource::Type(12), String("Theme")));
    EXPECT_FALSE(data.HasImplicitResourceReference(Resource::Type(2), String("Never")));
    EXPECT_FALSE(data.HasImplicitResourceReference(Resource::Type(3), String("Stale")));
    EXPECT_EQ(CountLines('W', 3, "Trying to load a model file with a bad magic number"), 1);
    EXPECT_EQ(CountLines('M', 6, "Rebuilt implicit resources references (3)"), 1);
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
