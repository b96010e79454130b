#include "KernelTestSupport.h"

#include "foundation/Buffer.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"

#include <filesystem>
#include <functional>

namespace Tovarin::EngineCore::KernelTest::KernelServicesTests {
namespace {

using KernelServices = KernelFixture;

// Every hook absent: each operation gives its neutral value, and those that
// warn do so once, in category 0.
TEST_F(KernelServices, AbsentHooksGiveNeutralValuesAndWarnings)
{
    struct Case
    {
        char const *operation;
        std::function<bool(Kernel &)> neutral;
        char const *warning; // null: silent
    };
    Buffer content;
    std::vector<Case> const cases = {
        {"AddCacheFile",
         [](Kernel &k) {
             k.AddCacheFile("a.png", "http://x/a.png", "", false);
             return true;
         },
         nullptr},
        {"PauseCacheFileReceive",
         [](Kernel &k) {
             k.PauseCacheFileReceive("a.png");
             return true;
         },
         "Cache system not available..."},
        {"ResumeCacheFileReceive",
         [](Kernel &k) {
             k.ResumeCacheFileReceive("a.png");
             return true;
         },
         "Cache system not available..."},
        {"GetCacheFileStatus", [](Kernel &k) { return k.GetCacheFileStatus("a.png") == -1.0f; },
         "Cache system not available..."},
        {"GetCacheFileSendStatus", [](Kernel &k) { return k.GetCacheFileSendStatus("a.png") == -1.0f; },
         "Cache system not available..."},
        {"GetCacheFileHeader", [](Kernel &k) { return k.GetCacheFileHeader("a.png").IsEmpty(); },
         "Cache system not available..."},
        {"CreateCacheFile", [&](Kernel &k) { return !k.CreateCacheFile("a.png", content); }, nullptr},
        {"DeleteCacheFile", [](Kernel &k) { return !k.DeleteCacheFile("a.png"); }, nullptr},
        {"SendCacheFile", [](Kernel &k) { return !k.SendCacheFile("a.png", "http://x/"); }, nullptr},
        {"ClearCache",
         [](Kernel &k) {
             k.ClearCache();
             return true;
         },
         nullptr},
        {"Install",
         [](Kernel &k) {
             k.Install("http://x/p.kpx");
             return true;
         },
         "Pack install system not available..."},
        {"IsInstalled", [](Kernel &k) { return !k.IsInstalled("http://x/p.kpx"); },
         "Pack install system not available..."},
        {"GetInstallationStatus", [](Kernel &k) { return k.GetInstallationStatus("http://x/p.kpx") == 0.0f; },
         "Pack install system not available..."},
        {"Launch", [](Kernel &k) { return !k.Launch("http://x/p.kpx", ""); },
         "Pack install system not available..."},
        {"OpenURL",
         [](Kernel &k) {
             k.OpenURL("https://example.org/", "_blank");
             return true;
         },
         "OpenURL system not available or did fail..."},
        {"NetworkAuthenticate",
         [](Kernel &k) {
             k.NetworkAuthenticate("http://x/", "me", "pw");
             return k.GetNetworkInfos()->iNetworkStatus == 0;
         },
         "Networking system not available..."},
        {"NetworkCreateHost",
         [](Kernel &k) {
             k.NetworkCreateHost(5000);
             return k.GetNetworkInfos()->iNetworkStatus == 0;
         },
         "Networking system not available..."},
        {"NetworkDisconnect",
         [](Kernel &k) {
             k.NetworkDisconnect();
             return true;
         },
         "Networking system not available..."},
        {"NetworkSearchLANServer",
         [](Kernel &k) {
             k.NetworkSearchLANServer(5000);
             return true;
         },
         "Networking system not available..."},
        {"RefreshEditorUI",
         [](Kernel &k) {
             k.RefreshEditorUI();
             return true;
         },
         nullptr},
        {"SetEditorProgress",
         [](Kernel &k) {
             k.SetEditorProgress(0.5f);
             return true;
         },
         nullptr},
        {"DebugAIScript",
         [](Kernel &k) {
             k.DebugAIScript("x", nullptr);
             return !k.IsDebugAIScriptActive();
         },
         nullptr},
        {"BreakAIScript", [](Kernel &k) { return !k.BreakAIScript("x", nullptr); }, nullptr},
        {"HUDActionSendMessage", [](Kernel &k) { return !k.HUDActionSendMessage("onHit", nullptr); },
         nullptr},
        {"DisplayBind", [](Kernel &k) { return !k.DisplayBind(0); }, nullptr},
    };
    for (Case const &c : cases) {
        Lines().clear();
        EXPECT_TRUE(c.neutral(*kernel)) << c.operation;
        if (c.warning != nullptr) {
            EXPECT_EQ(CountLines('W', 0, c.warning), 1) << c.operation;
            EXPECT_EQ(Lines().size(), 1u) << c.operation;
        } else
            EXPECT_TRUE(Lines().empty()) << c.operation;
    }
}

struct HookCalls
{
    std::vector<std::string> names;
    std::vector<bool> streams;
    std::vector<unsigned short> ports;
    std::vector<std::string> urls;
};

HookCalls &Calls()
{
    static HookCalls calls;
    return calls;
}

TEST_F(KernelServices, HooksReceiveCompleteNamesAndResults)
{
    Calls() = HookCalls();
    int user = 0;
    kernel->SetCacheAddFileCallback(
        [](String const &name, String const &, String const &, bool stream, void *) {
            Calls().names.push_back(name.GetBuffer());
            Calls().streams.push_back(stream);
        },
        &user);
    kernel->SetCacheGetFileStatusCallback([](String const &, void *) { return 0.25f; }, &user);
    kernel->SetCacheDeleteFileCallback(
        [](String const &name, void *) {
            Calls().names.push_back(std::string("delete ") + name.GetBuffer());
            return true;
        },
        &user);

    kernel->AddCacheFile("level.scn", "http://x/level.scn", "", true);
    kernel->AddCacheFile("intro.ogg", "http://x/intro.ogg", "", true);
    kernel->AddCacheFile("intro.ogg", "http://x/intro.ogg", "", false);
    kernel->AddCacheFile("bad", "http://x/bad", "", false);
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus("level.scn"), 0.25f);
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus("bad"), -1.0f);
    kernel->CancelCacheFileReceive("level.scn"); // below 1: the file is deleted
    EXPECT_FALSE(kernel->IsInstalled("http://x/p.kpx"));
    EXPECT_FLOAT_EQ(kernel->GetInstallationStatus("http://x/p.kpx"), 0.25f);

    std::vector<std::string> const names = {"Scenes/level.scn", "Resources/Movies/intro.ogg",
                                            "Resources/Movies/intro.ogg", "delete Scenes/level.scn"};
    EXPECT_EQ(Calls().names, names);
    // Only a movie is streamed.
    EXPECT_EQ(Calls().streams, (std::vector<bool>{false, true, false}));

    kernel->SetCacheAddFileCallback(nullptr, nullptr);
    kernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
    kernel->SetCacheDeleteFileCallback(nullptr, nullptr);
}

TEST_F(KernelServices, CacheNamesOfEachKind)
{
    struct Case
    {
        char const *name;
        char const *complete;
        bool warns;
    } const cases[] = {
        {"a.png", "a.png", false}, // no resource type has this extension
        {"wood.tga", "Resources/Textures/wood.tga", false},
        {"Intro.OGG", "Resources/Movies/Intro.OGG", false},
        {"game.kpx", "game.kpx", false},
        {"Game.KPX", "Game.KPX", false},
        {"level.scn", "Scenes/level.scn", false},
        {"car.mdo", "Models/car.mdo", false},
        {"Tovarin@@Cache@@Temp12", "Tovarin@@Cache@@Temp12", false},
        {"a.pn", "", true},
        {".png", "", true}, // too short
        {"abcdef", "", true},
        {"", "", true},
        {"../up.kpx", "", true},
        {"/etc/x.kpx", "", true},
        {"a\\b.kpx", "", true},
        {"dir/../../x.scn", "", true},
    };
    for (Case const &c : cases) {
        Lines().clear();
        String complete = Kernel::BuildCompleteFileNameForCaching(c.name);
        EXPECT_STREQ(complete.GetBuffer(), c.complete) << c.name;
        int warnings = 0;
        for (LogLine const &line : Lines())
            warnings += line.level == 'W' && line.category == 1;
        EXPECT_EQ(warnings, c.warns ? 1 : 0) << c.name;
    }
    EXPECT_EQ(CountLines('W', 1, "Cache : invalid file name ( 'a.pn' ) : format must be 'filename.ext'"), 0);
    Lines().clear();
    Kernel::BuildCompleteFileNameForCaching("a.pn");
    EXPECT_EQ(CountLines('W', 1, "Cache : invalid file name ( 'a.pn' ) : format must be 'filename.ext'"), 1);
}

TEST_F(KernelServices, CacheFilePropertySizeAndInvalidRequests)
{
    char const *path = "kernel_cache_property.scn";
    String complete = Kernel::BuildCompleteFileNameForCaching(path);
    Buffer bytes;
    bytes.AddData(7, "1234567");
    std::filesystem::create_directories("Scenes");
    ASSERT_TRUE(bytes.DumpToFile(complete.GetBuffer()));

    float value = 0.0f;
    EXPECT_TRUE(kernel->GetCacheFileProperty(path, Kernel::kFilePropertySize, value));
    EXPECT_FLOAT_EQ(value, 7.0f);
    EXPECT_FALSE(kernel->GetCacheFileProperty("missing.scn", Kernel::kFilePropertySize, value));
    EXPECT_FALSE(kernel->GetCacheFileProperty(path, Kernel::FileProperty(3), value));
    EXPECT_FALSE(kernel->GetCacheFileProperty(path, Kernel::FileProperty(7), value));
    EXPECT_FALSE(kernel->GetCacheFileProperty(path, Kernel::kFilePropertyWidth, value)); // not an image
    Lines().clear();
    EXPECT_FALSE(kernel->GetCacheFileProperty("x", Kernel::kFilePropertySize, value));
    EXPECT_EQ(CountLines('W', 1, "Cache : invalid file name ( 'x' ) : format must be 'filename.ext'"), 1);
    remove(complete.GetBuffer());
}

TEST_F(KernelServices, CacheImageWidthAndHeightComeFromTheImageHeader)
{
    // A 24-bit TGA header of 20 x 10 in the texture folder of the cache.
    unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 10, 0, 24, 0};
    Buffer bytes;
    bytes.AddData(sizeof(header), header);
    String complete = Kernel::BuildCompleteFileNameForCaching("kernel_cache_picture.tga");
    std::filesystem::create_directories(std::filesystem::path(complete.GetBuffer()).parent_path());
    ASSERT_TRUE(bytes.DumpToFile(complete.GetBuffer()));

    float value = 0.0f;
    EXPECT_TRUE(kernel->GetCacheFileProperty("kernel_cache_picture.tga", Kernel::kFilePropertyWidth, value));
    EXPECT_FLOAT_EQ(value, 20.0f);
    EXPECT_TRUE(kernel->GetCacheFileProperty("kernel_cache_picture.tga", Kernel::kFilePropertyHeight, value));
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_FALSE(kernel->GetCacheFileProperty("kernel_cache_missing.jpg", Kernel::kFilePropertyWidth, value));
    remove(complete.GetBuffer());
}

TEST_F(KernelServices, NetworkStatusFollowsTheHooks)
{
    Calls() = HookCalls();
    int user = 0;
    kernel->SetNetworkCreateHostCallback([](unsigned short port, void *) { Calls().ports.push_back(port); },
                                         &user);
    kernel->SetNetworkDisconnectCallback([](void *) { Calls().ports.push_back(0); }, &user);
    kernel->SetNetworkSearchLANServerCallback(
        [](unsigned short port, void *) { Calls().ports.push_back(port); }, nullptr);

    kernel->NetworkCreateHost(5000);
    EXPECT_EQ(kernel->GetNetworkInfos()->iNetworkStatus, 1);
    Lines().clear();
    kernel->NetworkSearchLANServer(6000); // hook without user pointer
    EXPECT_EQ(CountLines('W', 0, "Networking system not available..."), 1);
    kernel->SetNetworkSearchLANServerCallback(
        [](unsigned short port, void *) { Calls().ports.push_back(port); }, &user);
    kernel->NetworkSearchLANServer(6001);
    EXPECT_EQ(kernel->GetNetworkInfos()->iNetworkStatus, 1);
    kernel->NetworkDisconnect();
    EXPECT_EQ(kernel->GetNetworkInfos()->iNetworkStatus, 0);
    EXPECT_EQ(Calls().ports, (std::vector<unsigned short>{5000, 6001, 0}));

    kernel->SetNetworkCreateHostCallback(nullptr, nullptr);
    kernel->SetNetworkDisconnectCallback(nullptr, nullptr);
    kernel->SetNetworkSearchLANServerCallback(nullptr, nullptr);
}

TEST_F(KernelServices, OpenURLHandsOnlyWebAddressesToTheHost)
{
    Calls() = HookCalls();
    kernel->SetOpenURLCallback(
        [](String const &url, String const &, void *) { Calls().urls.push_back(url.GetBuffer()); }, nullptr);
    char const *const urls[] = {"http://example.org/", "HTTPS://example.org/a?b=c",
                                "file:///etc/passwd",  "javascript:alert(1)",
                                "-n http://x/",        ""};
    for (char const *url : urls)
        kernel->OpenURL(url, "");
    EXPECT_EQ(Calls().urls, (std::vector<std::string>{"http://example.org/", "HTTPS://example.org/a?b=c"}));
    kernel->SetOpenURLCallback(nullptr, nullptr);
}

TEST_F(KernelServices, ClientOptionsNeedAGameAndKeepTheFirstValue)
{
    kernel->SetClientOption("quality", "high");
    EXPECT_EQ(CountLines('W', 1, "Kernel::SetClientOption called while no game is loaded, ignored."), 1);
    EXPECT_EQ(kernel->GetClientOption("quality"), nullptr);

    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    kernel->SetClientOption("quality", "high");
    kernel->SetClientOption("quality", "low");
    kernel->SetClientOption("userPassword", "hunter2");
    ASSERT_NE(kernel->GetClientOption("quality"), nullptr);
    EXPECT_STREQ(kernel->GetClientOption("quality")->GetBuffer(), "high");
    EXPECT_STREQ(kernel->GetClientOption("userPassword")->GetBuffer(), "hunter2");
    EXPECT_EQ(CountLines('M', 0, "Client option: quality = high"), 1);
    // Credentials stay out of the log.
    for (LogLine const &line : Lines())
        EXPECT_EQ(line.text.find("hunter2"), std::string::npos);
    game->Release();

    // Shutdown removes the options.
    kernel->Shutdown();
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    EXPECT_EQ(kernel->GetClientOption("quality"), nullptr);
}

TEST_F(KernelServices, ClientFunctionsRegisterOnce)
{
    // The kernel only keeps the descriptor's address.
    int storage = 0;
    auto const *function = reinterpret_cast<KVRX::AIFunction const *>(&storage);
    EXPECT_TRUE(kernel->RegisterClientFunction("getScore", function));
    EXPECT_FALSE(kernel->RegisterClientFunction("getScore", function));
    EXPECT_EQ(CountLines('M', 110, "Registered client function 'getScore'"), 1);
    EXPECT_EQ(kernel->GetClientFunction("getScore"), function);
    kernel->UnregisterClientFunction("getScore");
    kernel->UnregisterClientFunction("getScore");
    EXPECT_EQ(kernel->GetClientFunction("getScore"), nullptr);
}

TEST_F(KernelServices, ContextLossRegistryKeepsOrderAndDuplicates)
{
    GFXTexture *a = reinterpret_cast<GFXTexture *>(uintptr_t(0x10));
    GFXTexture *b = reinterpret_cast<GFXTexture *>(uintptr_t(0x20));
    kernel->RegisterAsSensibleToGraphicContextLoss(a);
    kernel->RegisterAsSensibleToGraphicContextLoss(b);
    kernel->RegisterAsSensibleToGraphicContextLoss(a);
    kernel->UnregisterAsSensibleToGraphicContextLoss(a);
    Array<GFXTexture *> const &textures = kernel->GetTexturesSensibleToGraphicContextLoss();
    ASSERT_EQ(textures.GetCount(), 2u);
    EXPECT_EQ(textures[0], b);
    EXPECT_EQ(textures[1], a);
    kernel->UnregisterAsSensibleToGraphicContextLoss(a);
    kernel->UnregisterAsSensibleToGraphicContextLoss(a);
    kernel->UnregisterAsSensibleToGraphicContextLoss(b);
    EXPECT_EQ(textures.GetCount(), 0u);
    // The closed device cannot lose its context: nothing to rebuild.
    Lines().clear();
    EXPECT_TRUE(kernel->HandleGraphicContextLoss());
    EXPECT_TRUE(Lines().empty());
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest::KernelServicesTests
