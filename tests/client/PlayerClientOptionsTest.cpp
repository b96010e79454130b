// The options and about clients: the values they hand to their pack's
// current user, and what they take back when the pack asks for it; and the
// kernel's client type as the client sets it when it starts loading.
#include "client/PlayerClient.h"

#include "PlayerClientTestSupport.h"
#include "client/ClientFileCache.h"
#include "client/ClientOptionSet.h"
#include "client/KVRClient.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIVariable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using Tovarin::ClientCore::ClientOptionSet;
using Tovarin::ClientCore::PlayerClient;
using Tovarin::EngineCore::AIVariable;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

// Runs the client with an options or about pack and checks the traffic between the client's option
// set and the environment variables of the pack's current user. StartOptionsPack brings a pack up
// to the point where that user exists, and Variable and Text read what the client wrote for it. A
// pack answers by setting a boolean message variable, which the client acts on in its next frame
// and then resets. The last two tests need no options pack: one checks that a game client writes
// no such variables, the other which kernel client type loading selects.
class OptionsClientFixture : public PlayerClientTest::RunningClientFixture
{
protected:
    // Starts the pack as the options (or about) client and runs it until its
    // game has a current user.
    GamePlayer *StartOptionsPack(bool about)
    {
        std::string pack = WritePack("options.kpx", {"Games/Options.gam"});
        std::string url = "file://" + pack;
        if (about)
            KVRClient_DisplayAbout(url.c_str());
        else
            KVRClient_DisplayOption(url.c_str());
        // The first frame only starts loading and reports false; the pack's game runs from the
        // second. These checks are EXPECT because GoogleTest's ASSERT macros return without a
        // value and so cannot be used in a function that returns a pointer. Callers therefore have
        // to assert that the result is not null.
        EXPECT_FALSE(client->RunOneFrame());
        EXPECT_TRUE(client->RunOneFrame());
        EXPECT_EQ(client->GetState(), PlayerClient::kStateLoadingPackRuns);
        if (client->GetGame() == nullptr)
            return nullptr;
        return client->GetGame()->GetCurrentPlayer();
    }

    // Gives null for a name the user has no variable for, which the tests use to prove that a
    // variable was not written.
    static AIVariable *Variable(GamePlayer *player, char const *name)
    {
        return player->GetEnvironmentVariable(String(name));
    }

    // A missing variable, one of another type and one without a string all give the same marker. A
    // comparison then fails with a readable message instead of dereferencing null, and an empty
    // text stays distinct from no text.
    static std::string Text(GamePlayer *player, char const *name)
    {
        AIVariable *variable = Variable(player, name);
        if (variable == nullptr || variable->GetType() != AIVariable::eTypeString ||
            variable->GetStringValue() == nullptr)
            return "<not a text>";
        return variable->GetStringValue()->GetBuffer();
    }
};

TEST_F(OptionsClientFixture, OptionsAndAboutPacksReceiveTheSystemAndTheOptionValues)
{
    struct Case
    {
        bool bAbout;
        char const *sMode;
    } const cases[] = {{false, "options"}, {true, "about"}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sMode);
        // Each case gets a fresh client, so nothing written for the options pack can satisfy the
        // checks for the about pack. The fixture's client pointer and the option set have to be
        // fetched again after the restart.
        KVRClient_Shutdown();
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = PlayerClient::GetCurrent();
        ClientOptionSet *options = client->GetOptions();
        // The options are set before the pack starts, because the checks below expect its
        // variables to hold these values as soon as it runs.
        options->SetAALevel(2);
        options->SetShadowLevel(1);
        options->SetPostRELevel(3);
        options->SetReflectLevel(0);
        options->SetSoundLevel(70);
        options->SetMusicLevel(40);
        options->SetEmptyCacheOnQuit(true);
        options->SetResWidth(1280);
        options->SetResHeight(720);

        GamePlayer *player = StartOptionsPack(c.bAbout);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(Text(player, "KVROption.Mode"), c.sMode);
        EXPECT_EQ(Text(player, "KVROption.Language"), "US");
        EXPECT_EQ(Text(player, "KVROption.Engine"), "2.2.0.3");
        EXPECT_NE(Text(player, "KVROption.OS"), "<not a text>");
        EXPECT_NE(Text(player, "KVROption.Memory"), "<not a text>");
        std::string processor = Text(player, "KVROption.Processor");
        ASSERT_NE(processor, "<not a text>");
        // The processor name may be empty, and front() and back() are undefined on an empty
        // string. A name that is present must have no space at either end.
        if (!processor.empty()) {
            EXPECT_NE(processor.front(), ' ');
            EXPECT_NE(processor.back(), ' ');
        }
        struct Number
        {
            char const *sName;
            float fValue;
        } const numbers[] = {
            {"KVROption.AALevel", 2.0f},
            {"KVROption.ShadowLevel", 1.0f},
            {"KVROption.PostRELevel", 3.0f},
            {"KVROption.ReflectLevel", 0.0f},
            {"KVROption.SoundLevel", 70.0f},
            {"KVROption.MusicLevel", 40.0f},
            {"KVROption.FullWidth", float(options->GetFullscreenWidth())},
            {"KVROption.FullHeight", float(options->GetFullscreenHeight())},
            {"KVROption.RenderType", float(options->GetRenderLevel())},
        };
        // Exact comparison of floats is sound here, since small whole numbers such as 70 have an
        // exact float form. The full-screen size and render type are compared with what the option
        // set reports, not with the 1280 and 720 set above.
        for (Number const &n : numbers) {
            AIVariable *variable = Variable(player, n.sName);
            ASSERT_NE(variable, nullptr) << n.sName;
            EXPECT_EQ(variable->GetType(), AIVariable::eTypeNumber) << n.sName;
            EXPECT_EQ(variable->GetNumberValue(), n.fValue) << n.sName;
        }
        struct Boolean
        {
            char const *sName;
            bool bValue;
        } const booleans[] = {
            {"KVROption.EmptyCacheOnQuit", true},
            {"KVROption.FailSafeForced", options->IsFailSafeForced()},
            {"KVROption.Message_QuitOnOK", false},
            {"KVROption.Message_ClearCacheNow", false},
        };
        // Both message variables must exist and start as false, so that a pack can raise them and
        // no request is pending when it starts.
        for (Boolean const &b : booleans) {
            AIVariable *variable = Variable(player, b.sName);
            ASSERT_NE(variable, nullptr) << b.sName;
            EXPECT_EQ(variable->GetType(), AIVariable::eTypeBoolean) << b.sName;
            EXPECT_EQ(variable->GetBooleanValue(), b.bValue) << b.sName;
        }
        // One resolution per display mode the option set lists, in order.
        auto const &modes = options->GetDisplayModes();
        for (uint32_t i = 0; i < modes.GetCount(); ++i) {
            std::string name = "KVROption.Res" + std::to_string(i);
            EXPECT_EQ(Text(player, name.c_str()),
                      std::to_string(modes[i].iWidth) + "x" + std::to_string(modes[i].iHeight));
        }
        // The list has no count of its own and ends at the first missing number: with three modes,
        // Res0 to Res2 exist and Res3 must not.
        EXPECT_EQ(Variable(player, ("KVROption.Res" + std::to_string(modes.GetCount())).c_str()), nullptr);
        // The options pack gets no start-up environment.
        EXPECT_TRUE(client->GetDeliveredStartupEnvironment().IsEmpty());
    }
}

TEST_F(OptionsClientFixture, QuitOnOKCopiesTheValuesBackOnce)
{
    GamePlayer *player = StartOptionsPack(false);
    ASSERT_NE(player, nullptr);
    ClientOptionSet *options = client->GetOptions();
    // Gives the render level a known value that must survive the copy, since its variable is
    // removed below.
    options->SetRenderLevel(2);

    // The fraction shows how numbers become whole: 1024.7 must arrive as 1024, where rounding
    // would give 1025. The variables are used without a null check because the client writes them
    // when the options pack starts.
    Variable(player, "KVROption.FullWidth")->SetNumberValue(1024.7f);
    Variable(player, "KVROption.FullHeight")->SetNumberValue(768.0f);
    Variable(player, "KVROption.AALevel")->SetNumberValue(4.0f);
    Variable(player, "KVROption.ShadowLevel")->SetNumberValue(2.0f);
    Variable(player, "KVROption.PostRELevel")->SetNumberValue(1.0f);
    Variable(player, "KVROption.ReflectLevel")->SetNumberValue(3.0f);
    Variable(player, "KVROption.MusicLevel")->SetNumberValue(15.0f);
    Variable(player, "KVROption.SoundLevel")->SetNumberValue(85.0f);
    Variable(player, "KVROption.EmptyCacheOnQuit")->SetBooleanValue(true);
    // A value the pack removed is left as it is.
    player->RemoveEnvironmentVariable(String("KVROption.RenderType"));

    // Nothing moves until the pack says OK.
    EXPECT_TRUE(client->RunOneFrame());
    EXPECT_NE(options->GetAALevel(), 4);

    Variable(player, "KVROption.Message_QuitOnOK")->SetBooleanValue(true);
    EXPECT_TRUE(client->RunOneFrame());
    // The client resets the message itself, which is what keeps the next frame from copying again.
    EXPECT_FALSE(Variable(player, "KVROption.Message_QuitOnOK")->GetBooleanValue());
    EXPECT_EQ(options->GetResWidth(), 1024);
    EXPECT_EQ(options->GetResHeight(), 768);
    EXPECT_EQ(options->GetAALevel(), 4);
    EXPECT_EQ(options->GetShadowLevel(), 2);
    EXPECT_EQ(options->GetPostRELevel(), 1);
    EXPECT_EQ(options->GetReflectLevel(), 3);
    EXPECT_EQ(options->GetMusicLevel(), 15);
    EXPECT_EQ(options->GetSoundLevel(), 85);
    EXPECT_TRUE(options->IsCacheEmptiedOnQuit());
    EXPECT_EQ(options->GetRawRenderLevel(), 2);

    // Taken once: a later change without a new OK stays in the pack.
    Variable(player, "KVROption.AALevel")->SetNumberValue(1.0f);
    EXPECT_TRUE(client->RunOneFrame());
    // The pack now holds 1, but the option keeps the 4 taken with the OK.
    EXPECT_EQ(options->GetAALevel(), 4);
}

TEST_F(OptionsClientFixture, ClearCacheNowEmptiesTheCacheFolderOnce)
{
    GamePlayer *player = StartOptionsPack(false);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(client->GetCache(), nullptr);
    std::filesystem::path folder(client->GetCache()->GetCacheFolder().GetBuffer());
    // The folder may not exist yet; creating one that already exists is not an error.
    std::filesystem::create_directories(folder);
    std::filesystem::path cached = folder / "0123456789abcdef1";
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the client looks at the folder.
    std::ofstream(cached) << "cached bytes";
    ASSERT_TRUE(std::filesystem::exists(cached));

    // A frame without the message must leave the file alone, which ties the later removal to the
    // message and not to running a frame.
    EXPECT_TRUE(client->RunOneFrame());
    EXPECT_TRUE(std::filesystem::exists(cached));

    Variable(player, "KVROption.Message_ClearCacheNow")->SetBooleanValue(true);
    EXPECT_TRUE(client->RunOneFrame());
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_FALSE(Variable(player, "KVROption.Message_ClearCacheNow")->GetBooleanValue());
}

// The game client keeps the pack's variables to itself: nothing is written
// for a game, and its pack receives the start-up environment instead.
TEST_F(OptionsClientFixture, AGameClientWritesNoOptionVariables)
{
    std::string startup = WritePack("KVRStartup.kpx", {"Games/Loader.gam"});
    std::string pack = WritePack("game.kpx");
    KVRClient_LoadPack(startup.c_str(), pack.c_str(), nullptr);
    client->RunOneFrame();
    ASSERT_TRUE(client->RunOneFrame());
    ASSERT_NE(client->GetGame(), nullptr);
    // After two frames the running game is the one from the startup pack, so this is the loader's
    // user and not the main pack's.
    GamePlayer *player = client->GetGame()->GetCurrentPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetEnvironmentVariable(String("KVROption.Mode")), nullptr);
    EXPECT_FALSE(client->GetDeliveredStartupEnvironment().IsEmpty());
}

// For the embedded and game types the kernel starts with the opposite value, so loading that
// changed nothing would fail. The options and about cases start from different values, to show
// that either one is kept.
TEST_F(OptionsClientFixture, StartingToLoadSetsTheKernelsClientType)
{
    struct Case
    {
        int iClientType;
        Kernel::ClientType eBefore;
        Kernel::ClientType eAfter;
    } const cases[] = {
        {PlayerClient::kClientTypeEmbedded, Kernel::kClientTypeStandalone, Kernel::kClientTypeEmbedded},
        {PlayerClient::kClientTypeGame, Kernel::kClientTypeEmbedded, Kernel::kClientTypeStandalone},
        // Options and about clients leave it as it is.
        {PlayerClient::kClientTypeOptions, Kernel::kClientTypeEmbedded, Kernel::kClientTypeEmbedded},
        {PlayerClient::kClientTypeAbout, Kernel::kClientTypeStandalone, Kernel::kClientTypeStandalone},
    };
    Kernel *kernel = Kernel::GetInstance();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iClientType);
        kernel->SetClientType(c.eBefore);
        KVRClient_SetClientType(c.iClientType);
        // Loading is started directly, without a pack or a frame, since only its effect on the
        // kernel's type matters here. The loop uses EXPECT so that a failed case cannot return
        // early and skip the reset after it.
        EXPECT_TRUE(client->StartLoading());
        EXPECT_EQ(kernel->GetClientType(), c.eAfter);
    }
    // The kernel is a single shared instance, so the type is put back for whatever uses it next.
    kernel->SetClientType(Kernel::kClientTypeStandalone);
}

} // namespace
