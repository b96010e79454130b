/*
 * Tests saving and loading of game files, and the factory that hands games out by name. One route
 * fills a game through its setters, saves it and loads a copy; the other writes files field by
 * field in older layouts and checks what the loader makes of them. Both depend on the fixture,
 * which prepares a scratch folder, an AI model file and two object models that the games refer to
 * by name. Loader warnings are checked through the captured log, which is cleared before a step
 * when earlier lines could spoil a count.
 */
#include "KernelTestSupport.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "script/AIModel.h"
#include "tests/files/FileTestSupport.h"

#include <filesystem>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using FileTestSupport::TempFolder;

// A kernel whose work path is a scratch folder holding "Games/", an AI
// model file and two registered object models.
class GameFile : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // The work path is set before anything is saved, so that the AI model below ends up in the
        // scratch folder.
        kernel->SetWorkPath((oFolder.Path() + "/").c_str());
        std::filesystem::create_directories(oFolder / "Games");
        // An AI model file, written by the model kind itself.
        std::filesystem::create_directories(oFolder / "Resources/AIModels");
        AIModel *brain = nullptr;
        ASSERT_TRUE(AIModel::Create(&brain));
        brain->SetName("Brain");
        ASSERT_TRUE(brain->Save(""));
        brain->Release();
        for (char const *name : {"Hero", "Eye"}) {
            ObjectModel *model = nullptr;
            // Eye alone gets the camera type, as the tests use it for the player's main camera;
            // Hero gets 0.
            ASSERT_NE(Memory::New(model, String(name), std::string(name) == "Eye" ? Object::kTypeCamera : 0u),
                      nullptr);
            kernel->GetObjectModelFactory()->AddObjectModel(model);
            // Gives up the creator's reference. The model stays available to later lookups because
            // the factory has registered it.
            model->Release();
        }
    }

    GameFactory *Factory() { return kernel->GetGameFactory(); }

    // Being a member, it is destroyed after TearDown has run, so the folder outlasts the fixture's
    // shutdown.
    TempFolder oFolder;
};

// Writes a ".gam" file of any version the way the writers of that version
// did, with one item of every list.
void WriteOldGameFile(std::string const &path, unsigned char version)
{
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str(), true));
    file << String("NcP") << version;
    // Shared by two places because these fields moved: from version 16 on they follow the version
    // byte, before that they come near the end. Versions up to 10 write nothing here, 11 and 12
    // just the number.
    auto general = [&]() {
        if (version > 10)
            file << 77u;
        if (version > 12)
            file << String("com.example.vornak") << static_cast<unsigned char>(3);
    };
    if (version > 15)
        general();
    // From version 8 on a count precedes the AI model names; earlier layouts hold a single name
    // without one.
    if (version > 7)
        file << 1u;
    file << String("Brain");
    if (version < 4)
        file << String("ignored");
    if (version > 2)
        file << String("") << String("Eye");
    // Two scenes, the second without a name; flags from version 10 on.
    file << 2u << String("Track");
    if (version > 9)
        file << 1u;
    // The nameless scene must be dropped by the loader, which is why the version test expects one
    // scene although the file announces two.
    file << String("");
    if (version > 9)
        file << 0u;
    if (version > 4)
        file << 1u << static_cast<unsigned char>(12) << String("Engine");
    if (version > 6)
        file << 1u << String("Wheel");
    if (version > 8) {
        file.BeginWriteSection();
        file << 0u;
        file.EndWriteSection();
    }
    if (version > 11) {
        file.BeginWriteSection();
        // Index 13 is reached only with 15 entries, so versions 12 and 13 carry option 10 but not
        // option 23, which then keeps its default of 1.
        uint32_t count = version > 13 ? 15 : 13;
        for (uint32_t i = 0; i < count; ++i)
            file << (i == 3 ? 5u : (i == 13 ? 16u : 0u)); // option 10 and option 23
        file.EndWriteSection();
    }
    if (version > 5) {
        file.BeginWriteSection();
        file << 0x12345678u; // reserved bytes are skipped whole
        file.EndWriteSection();
    }
    if (version <= 15)
        general();
    if (version > 14) {
        file.BeginWriteSection();
        // The second name is empty on purpose: the loader should log it as invalid and keep
        // Physics alone.
        file << 2u << String("Physics") << String("");
        file.EndWriteSection();
    }
    if (version > 16) {
        file.BeginWriteSection();
        // The 64-bit shader ID is written as two words with the upper half first, so the loader
        // should give 0x0102030405060708.
        file << 1u << static_cast<unsigned char>(2) << static_cast<unsigned char>(3) << 0x01020304u
             << 0x05060708u;
        // The links share the section with the shaders, so they must be written before it is
        // closed.
        if (version > 17)
            file << 1u << static_cast<unsigned char>(4) << 1u << 2u << 3u << 4u;
        file.EndWriteSection();
    }
    ASSERT_TRUE(file.Close());
}

} // namespace

TEST_F(GameFile, SaveThenLoadGivesBackEveryListAndOption)
{
    Game *game = Factory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    game->SetName("Vornak");
    game->SetNetworkID(4242);
    game->SetProductID("com.example.vornak");
    game->SetParentalLevel(7);
    Resource *brain = kernel->GetResourceFactory()->GetResource(Resource::kTypeAIModel, "Brain");
    ASSERT_NE(brain, nullptr);
    game->AddDefaultPlayerAIModel(static_cast<AIModel *>(brain));
    // The lookup returned a counted reference; once the game has been given the model, the test
    // drops its own.
    brain->Release();
    ObjectModel *eye = kernel->GetObjectModelFactory()->GetObjectModel("Eye", "");
    game->SetDefaultPlayerMainCameraModel(eye);
    eye->Release();
    game->AddReferencedScene("Track", 0);
    game->AddReferencedScene("Garage", Game::kSceneFlagExternal);
    game->AddReferencedScene("Generated", Game::kSceneFlagRuntime);
    game->AddAdditionalResourceReference(Resource::kTypeSound, "Engine");
    // The same name under another type is a separate reference, so two entries are expected after
    // loading.
    game->AddAdditionalResourceReference(Resource::kTypeTexture, "Engine");
    game->AddAdditionalObjectModelReference("Wheel");
    game->AddNativePluginReference("Physics");
    AIVariable lives;
    lives.SetNumberValue(3.0f);
    game->SetPlayerInitialEnvironmentVariable("lives", lives);
    // The variable is reused for the second entry. The first must still hold 3 after loading, so
    // the game has to keep its own value and not refer to this object.
    lives.SetStringValue("Ada");
    game->SetPlayerInitialEnvironmentVariable("driver", lives);
    game->AddReferencedShader(2, 3, 0x0102030405060708ull);
    game->AddReferencedShaderLink(4, uint128(0x1111222233334444ull, 0x5555666677778888ull));
    // Values come from option % 3, so 9 stores 0, 10 stores 1 and 11 stores 2; neighbouring
    // options that were swapped would show. Option 17 gets 2048 instead, which also tests a larger
    // value.
    for (uint32_t option : {1u, 4u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 19u, 20u, 21u, 23u, 24u})
        game->SetOption(option, option == 17 ? 2048 : option % 3, false);
    ASSERT_TRUE(game->Save(""));

    Game *loaded = Factory()->GetGame("Other");
    EXPECT_EQ(loaded, nullptr);
    // The factory returns a game it already holds when asked for its name again, as the end of
    // this test shows. A copy under a new name forces a real read from disk.
    std::filesystem::copy_file(oFolder / "Games/Vornak.gam", oFolder / "Games/Copy.gam");
    loaded = Factory()->GetGame("Copy");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetNetworkID(), 4242u);
    EXPECT_STREQ(loaded->GetProductID().GetBuffer(), "com.example.vornak");
    EXPECT_EQ(loaded->GetParentalLevel(), 7);
    ASSERT_EQ(loaded->GetDefaultPlayerAIModelCount(), 1u);
    EXPECT_STREQ(loaded->GetDefaultPlayerAIModelAt(0)->GetName().GetBuffer(), "Brain");
    EXPECT_FALSE(loaded->HasDefaultPlayerMainObjectModel());
    ASSERT_TRUE(loaded->HasDefaultPlayerMainCameraModel());
    EXPECT_STREQ(loaded->GetDefaultPlayerMainCameraModel()->GetName().GetBuffer(), "Eye");
    // The runtime scene is never written.
    ASSERT_EQ(loaded->GetReferencedScenesCount(), 2u);
    EXPECT_NE(loaded->GetReferencedScene("Track"), nullptr);
    EXPECT_NE(loaded->GetReferencedScene("Garage"), nullptr);
    EXPECT_EQ(loaded->GetReferencedScene("Generated"), nullptr);
    // Compares the flag with the name at the same index, so the check does not depend on the order
    // of the scenes.
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(loaded->IsReferencedSceneExternalAt(i),
                  std::string(loaded->GetReferencedSceneNameAt(i)) == "Garage");
    ASSERT_EQ(loaded->GetAdditionalResourceReferenceCount(), 2u);
    EXPECT_EQ(loaded->GetAdditionalResourceReferenceTypeAt(0), Resource::kTypeSound);
    EXPECT_EQ(loaded->GetAdditionalResourceReferenceTypeAt(1), Resource::kTypeTexture);
    EXPECT_TRUE(loaded->HasAdditionalObjectModelReference("Wheel"));
    ASSERT_EQ(loaded->GetNativePluginReferenceCount(), 1u);
    EXPECT_STREQ(loaded->GetNativePluginReferenceNameAt(0).GetBuffer(), "Physics");
    ASSERT_EQ(loaded->GetPlayerInitialEnvironmentVariableCount(), 2u);
    EXPECT_EQ(loaded->GetPlayerInitialEnvironmentVariable("lives")->GetNumberValue(), 3.0f);
    EXPECT_STREQ(loaded->GetPlayerInitialEnvironmentVariable("driver")->GetStringValue()->GetBuffer(), "Ada");
    ASSERT_EQ(loaded->GetReferencedShaderCount(), 1u);
    EXPECT_EQ(loaded->GetReferencedShaderIDAt(0), 0x0102030405060708ull);
    EXPECT_EQ(loaded->GetReferencedShaderTypeAt(0), 3);
    ASSERT_EQ(loaded->GetReferencedShaderLinkCount(), 1u);
    EXPECT_EQ(loaded->GetReferencedShaderLinkIDAt(0).iLow, 0x1111222233334444ull);
    EXPECT_EQ(loaded->GetReferencedShaderLinkIDAt(0).iHigh, 0x5555666677778888ull);
    for (uint32_t option : {4u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 19u, 20u, 21u, 24u})
        EXPECT_EQ(loaded->GetOption(option), option == 17 ? 2048u : option % 3) << "option " << option;

    // The factory hands out the same game with one more reference.
    EXPECT_EQ(Factory()->GetGame("Copy"), loaded);
    // One reference for each of the two GetGame calls, so the factory's own entry is not counted
    // and two releases are due.
    EXPECT_EQ(loaded->GetRefCount(), 2u);
    loaded->Release();
    loaded->Release();
    game->Release();
}

TEST_F(GameFile, EveryVersionGate)
{
    // Values on both sides of the layout changes. 4 and 6 are left out, so changes there are
    // crossed between 3 and 5 and between 5 and 7. 19 stands for a file newer than the loader
    // knows.
    for (unsigned char version : {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
        // Converted to int so that the trace prints a number and not a control character.
        SCOPED_TRACE(int(version));
        std::string name = "V" + std::to_string(version);
        WriteOldGameFile(oFolder / ("Games/" + name + ".gam"), version);
        // Cleared in each round, since the counts below are for a single load.
        Lines().clear();
        Game *game = Factory()->GetGame(name.c_str());
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->GetNetworkID(), version > 10 ? 77u : 0u);
        EXPECT_STREQ(game->GetProductID().GetBuffer(), version > 12 ? "com.example.vornak" : "");
        EXPECT_EQ(game->GetDefaultPlayerAIModelCount(), 1u);
        EXPECT_EQ(game->HasDefaultPlayerMainCameraModel(), version > 2);
        ASSERT_EQ(game->GetReferencedScenesCount(), 1u);
        EXPECT_EQ(game->IsReferencedSceneExternalAt(0), version > 9);
        EXPECT_EQ(CountLines('M', 3, "Invalid Scene reference, discarding it"), 1);
        EXPECT_EQ(game->GetAdditionalResourceReferenceCount(), version > 4 ? 1u : 0u);
        EXPECT_EQ(game->GetAdditionalObjectModelReferenceCount(), version > 6 ? 1u : 0u);
        // Files without the option section leave the default of 1; the others carry the 5 written
        // at index 3.
        EXPECT_EQ(game->GetOption(10), version > 11 ? 5u : 1u);
        EXPECT_EQ(game->GetOption(23), version > 13 ? 16u : 1u);
        EXPECT_EQ(game->GetNativePluginReferenceCount(), version > 14 ? 1u : 0u);
        EXPECT_EQ(CountLines('M', 3, "Invalid native plugin reference, discarding it"), version > 14 ? 1 : 0);
        EXPECT_EQ(game->GetReferencedShaderCount(), version > 16 ? 1u : 0u);
        EXPECT_EQ(game->GetReferencedShaderLinkCount(), version > 17 ? 1u : 0u);
        // With no shader loaded, index 0 would be out of range, so the ID is checked only where
        // one exists.
        if (version > 16) {
            EXPECT_EQ(game->GetReferencedShaderIDAt(0), 0x0102030405060708ull);
        }
        std::string newer = "Trying to load file '" + (oFolder / ("Games/" + name + ".gam")) +
                            "' which has been saved in a more recent format...";
        // 18 is the newest version accepted silently. 19 is written in the same layout, so it
        // draws a warning but still loads with all its values.
        EXPECT_EQ(CountLines('W', 3, newer), version > 18 ? 1 : 0);
        game->Release();
    }
}

TEST_F(GameFile, LoadFailures)
{
    // The size is passed explicitly because the text contains zero bytes and would otherwise end
    // after the first one. The eight bytes are the length 3, the wrong magic XYZ and version 18.
    oFolder.Put("Games/Bad.gam", std::string("\x03\0\0\0XYZ\x12", 8));
    EXPECT_EQ(Factory()->GetGame("Bad"), nullptr);
    EXPECT_EQ(
        CountLines('W', 3,
                   "Trying to load game file '" + (oFolder / "Games/Bad.gam") + "' with a bad magic number"),
        1);
    EXPECT_EQ(Factory()->GetGame("Missing"), nullptr);
    EXPECT_EQ(CountLines('W', 3, "Cannot open " + (oFolder / "Games/Missing.gam")), 1);
    EXPECT_EQ(Factory()->GetGame(""), nullptr);
    EXPECT_EQ(CountLines('W', 3, "Trying to load a game file an empty file name"), 1);
    // None of the failed loads may leave an entry behind in the factory.
    EXPECT_EQ(Factory()->GetGameCount(), 0u);

    // A truncated file keeps what it could read and loads.
    WriteOldGameFile(oFolder / "Games/Full.gam", 18);
    std::string bytes = FileTestSupport::ReadAll(oFolder / "Games/Full.gam");
    // In version 18 the network ID directly follows the magic and the version byte, at offsets 8
    // to 11, so it survives the cut at 40 bytes.
    oFolder.Put("Games/Cut.gam", bytes.substr(0, 40));
    Game *cut = Factory()->GetGame("Cut");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetNetworkID(), 77u);
    cut->Release();

    Game *unnamed = Factory()->CreateEmptyGame();
    // Without a name there is no file name to derive, so saving must fail and log a warning.
    EXPECT_FALSE(unnamed->Save(""));
    EXPECT_EQ(CountLines('W', 3, "Trying to save a Game file an empty file name"), 1);
    unnamed->Release();
}

TEST_F(GameFile, FactoryDumpListsGamesWithTheirCounts)
{
    Game *a = Factory()->CreateEmptyGame();
    Game *b = Factory()->CreateEmptyGame();
    b->SetName("Vornak");
    // Raises the count to 2, so that the dump shows two different counts; it is matched by the
    // second release of b below.
    b->AddRef();
    Lines().clear();
    Factory()->DumpContent();
    std::vector<std::string> texts;
    for (LogLine const &line : Lines())
        texts.push_back(line.text);
    // Compares the whole log, which fixes the order of the lines as well: games appear in order of
    // creation, and one without a name is shown as Unknown.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"========================", "Dumping Game Factory :",
                                        "========================", "Games (2) :", "    -> 'Unknown' (1)",
                                        "    -> 'Vornak' (2)", "========================"}));
    a->Release();
    b->Release();
    b->Release();
    Lines().clear();
    Factory()->DumpContent();
    // The last release of a game also removes it from the factory, so nothing is listed any more.
    EXPECT_EQ(CountLines('M', 0, "Games (0) :"), 1);
    // Running with no games counts as success.
    EXPECT_TRUE(Factory()->RunAllGames());
}

} // namespace Tovarin::EngineCore::KernelTest
