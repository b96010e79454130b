/*
 * The tests here drive the kernel's service calls (file cache, pack installation, networking, URL
 * opening, client options, client functions) with host hooks absent and then set, and check what
 * reaches the hooks, what comes back and what is logged. Hooks write what they receive into one
 * shared static record, which a test empties before using it. Log checks read the fixture's list
 * of lines, cleared just before the call under test so that counts belong to that call. The last
 * tests follow the lists of textures, vertex buffers and index buffers to rebuild after a lost
 * graphics context, including the array work that releasing textures costs.
 */
#include "KernelTestSupport.h"

#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest::KernelServicesTests {
namespace {

using KernelServices = KernelFixture;

// Every hook absent: each operation gives its neutral value, and those that
// warn do so once, in category 0.
TEST_F(KernelServices, AbsentHooksGiveNeutralValuesAndWarnings)
{
    // One operation and what it must do with no hook set. The neutral function makes the call and
    // tells whether the result was the neutral one; for calls that return nothing it gives true,
    // so there only the log decides.
    struct Case
    {
        char const *operation;
        std::function<bool(Kernel &)> neutral;
        char const *warning; // null: silent
    };
    // The CreateCacheFile entry captures this buffer by reference, so it has to be declared before
    // the table and outlive it.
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
             // The status is read after the call: a request that no hook can carry out has to
             // leave it at 0 and not show a connection under way.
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
             // The request must not switch debugging on by itself, so the active flag is read back
             // straight after it.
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
        // Without this, lines logged by an earlier operation would be counted against the current
        // one.
        Lines().clear();
        EXPECT_TRUE(c.neutral(*kernel)) << c.operation;
        if (c.warning != nullptr) {
            EXPECT_EQ(CountLines('W', 0, c.warning), 1) << c.operation;
            // The line above finds the expected warning; this one rules out a further line of
            // another level, category or text.
            EXPECT_EQ(Lines().size(), 1u) << c.operation;
        } else
            EXPECT_TRUE(Lines().empty()) << c.operation;
    }
}

// What the hooks of these tests were given. The hooks are lambdas without captures, so they cannot
// reach a test's local variables and write here instead.
struct HookCalls
{
    // Complete file names in call order. A deletion goes into the same list with "delete " in
    // front, so its place among the additions is checked too.
    std::vector<std::string> names;
    std::vector<bool> streams;
    // Ports given to the host and LAN search hooks, in call order; the disconnect hook, which gets
    // no port, adds 0.
    std::vector<unsigned short> ports;
    std::vector<std::string> urls;
};

// The record is made on first use and lives until the program ends, so entries carry over from
// test to test unless a test assigns a fresh HookCalls first.
HookCalls &Calls()
{
    static HookCalls calls;
    return calls;
}

// Short names go in, and the hooks must see the names with their folders. Results travel the other
// way: the status hook's 0.25 has to come back through both the cache calls and the installation
// calls.
TEST_F(KernelServices, HooksReceiveCompleteNamesAndResults)
{
    Calls() = HookCalls();
    // Only the address matters: it gives the hooks a user pointer that is not null. The value is
    // never read.
    int user = 0;
    kernel->SetCacheAddFileCallback(
        [](String const &name, String const &, String const &, bool stream, void *) {
            Calls().names.push_back(name.GetBuffer());
            Calls().streams.push_back(stream);
        },
        &user);
    // This hook answers 0.25 for whatever name it gets, so a different result below shows that the
    // kernel did not ask it.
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
    // The name has no extension and is refused before the hook is called, which is why the
    // expected names hold no entry for it.
    kernel->AddCacheFile("bad", "http://x/bad", "", false);
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus("level.scn"), 0.25f);
    // The hook would have said 0.25; the -1 shows that an invalid name is answered without it.
    EXPECT_FLOAT_EQ(kernel->GetCacheFileStatus("bad"), -1.0f);
    kernel->CancelCacheFileReceive("level.scn"); // below 1: the file is deleted
    // No installation hook is set here. The pack's state comes from the cache status hook, and a
    // pack received to 0.25 does not count as installed.
    EXPECT_FALSE(kernel->IsInstalled("http://x/p.kpx"));
    EXPECT_FLOAT_EQ(kernel->GetInstallationStatus("http://x/p.kpx"), 0.25f);

    // Three additions and one deletion. The folder follows from the extension: "level.scn" becomes
    // "Scenes/level.scn" and "intro.ogg" becomes "Resources/Movies/intro.ogg".
    std::vector<std::string> const names = {"Scenes/level.scn", "Resources/Movies/intro.ogg",
                                            "Resources/Movies/intro.ogg", "delete Scenes/level.scn"};
    EXPECT_EQ(Calls().names, names);
    // Only a movie is streamed.
    EXPECT_EQ(Calls().streams, (std::vector<bool>{false, true, false}));

    // The hooks were given the address of a local variable, so they are removed while it still
    // exists.
    kernel->SetCacheAddFileCallback(nullptr, nullptr);
    kernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
    kernel->SetCacheDeleteFileCallback(nullptr, nullptr);
}

// The extension picks the folder whatever its case, and the name keeps the case it was given:
// "Intro.OGG" goes to the movie folder as "Intro.OGG". A valid name whose extension has no folder
// comes back unchanged. Refused names give an empty string and one warning: those without a full
// extension, and those that could lead out of the cache through "..", a leading slash or a
// backslash.
TEST_F(KernelServices, CacheNamesOfEachKind)
{
    // An empty complete name goes together with a warning in each refused case, so a caller can
    // tell a refusal from the result alone.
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
        // Warnings are counted by level and category alone, so one with an unexpected text is
        // counted too.
        int warnings = 0;
        for (LogLine const &line : Lines())
            warnings += line.level == 'W' && line.category == 1;
        EXPECT_EQ(warnings, c.warns ? 1 : 0) << c.name;
    }
    // The loop cleared the log before its last case, so the warning for 'a.pn' from an earlier
    // pass is gone. The zero here makes sure that the count of 1 below comes from the call made
    // there.
    EXPECT_EQ(CountLines('W', 1, "Cache : invalid file name ( 'a.pn' ) : format must be 'filename.ext'"), 0);
    Lines().clear();
    Kernel::BuildCompleteFileNameForCaching("a.pn");
    EXPECT_EQ(CountLines('W', 1, "Cache : invalid file name ( 'a.pn' ) : format must be 'filename.ext'"), 1);
}

// The size of a cached file is read from the file on disk. Requests that cannot be met return
// false: a missing file, a property number that is not supported, an image property of a file that
// is no image, and an invalid name.
TEST_F(KernelServices, CacheFilePropertySizeAndInvalidRequests)
{
    char const *path = "kernel_cache_property.scn";
    String complete = Kernel::BuildCompleteFileNameForCaching(path);
    Buffer bytes;
    // Seven characters without the terminating zero, hence the size of 7 expected below.
    bytes.AddData(7, "1234567");
    // The complete name is "Scenes/kernel_cache_property.scn", relative to the working directory,
    // and the folder is made first so that the file can be written into it.
    std::filesystem::create_directories("Scenes");
    ASSERT_TRUE(bytes.DumpToFile(complete.GetBuffer()));

    float value = 0.0f;
    EXPECT_TRUE(kernel->GetCacheFileProperty(path, Kernel::kFilePropertySize, value));
    EXPECT_FLOAT_EQ(value, 7.0f);
    EXPECT_FALSE(kernel->GetCacheFileProperty("missing.scn", Kernel::kFilePropertySize, value));
    // The file exists and its size was just read, so these two calls can only fail because of the
    // property number.
    EXPECT_FALSE(kernel->GetCacheFileProperty(path, Kernel::FileProperty(3), value));
    EXPECT_FALSE(kernel->GetCacheFileProperty(path, Kernel::FileProperty(7), value));
    EXPECT_FALSE(kernel->GetCacheFileProperty(path, Kernel::kFilePropertyWidth, value)); // not an image
    Lines().clear();
    // This fails on the name itself, which the warning shows; for a well-formed name the file
    // would be looked for.
    EXPECT_FALSE(kernel->GetCacheFileProperty("x", Kernel::kFilePropertySize, value));
    EXPECT_EQ(CountLines('W', 1, "Cache : invalid file name ( 'x' ) : format must be 'filename.ext'"), 1);
    // The file lies in the working directory and would otherwise still be there for the next run.
    remove(complete.GetBuffer());
}

TEST_F(KernelServices, CacheImageWidthAndHeightComeFromTheImageHeader)
{
    // A 24-bit TGA header of 20 x 10 in the texture folder of the cache.
    unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 10, 0, 24, 0};
    // Only the 18 header bytes are written, with no pixels after them, so the sizes have to be
    // read without decoding an image. TGA stores the width in bytes 12 and 13, low byte first: 20
    // + 0 * 256 = 20. The height follows in bytes 14 and 15: 10 + 0 * 256 = 10.
    Buffer bytes;
    bytes.AddData(sizeof(header), header);
    String complete = Kernel::BuildCompleteFileNameForCaching("kernel_cache_picture.tga");
    // The folder is taken from the complete name, so the test does not depend on where textures
    // are kept.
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

// The status goes to 1 when a host is requested through its hook and back to 0 on disconnection; a
// LAN search leaves it alone. The recorded ports show which calls got through to a hook.
TEST_F(KernelServices, NetworkStatusFollowsTheHooks)
{
    Calls() = HookCalls();
    int user = 0;
    kernel->SetNetworkCreateHostCallback([](unsigned short port, void *) { Calls().ports.push_back(port); },
                                         &user);
    // The 0 marks the disconnection in the list of ports, so its order after the other calls can
    // be checked.
    kernel->SetNetworkDisconnectCallback([](void *) { Calls().ports.push_back(0); }, &user);
    kernel->SetNetworkSearchLANServerCallback(
        [](unsigned short port, void *) { Calls().ports.push_back(port); }, nullptr);

    kernel->NetworkCreateHost(5000);
    EXPECT_EQ(kernel->GetNetworkInfos()->iNetworkStatus, 1);
    // The log is emptied so that the single warning counted next belongs to the search that
    // follows.
    Lines().clear();
    kernel->NetworkSearchLANServer(6000); // hook without user pointer
    EXPECT_EQ(CountLines('W', 0, "Networking system not available..."), 1);
    // The same hook is set again, now with a user pointer, and the next search reaches it. For
    // this hook a null user pointer counts as no hook at all.
    kernel->SetNetworkSearchLANServerCallback(
        [](unsigned short port, void *) { Calls().ports.push_back(port); }, &user);
    kernel->NetworkSearchLANServer(6001);
    EXPECT_EQ(kernel->GetNetworkInfos()->iNetworkStatus, 1);
    kernel->NetworkDisconnect();
    EXPECT_EQ(kernel->GetNetworkInfos()->iNetworkStatus, 0);
    // Port 6000 is missing because that search ended in the warning; 5000, 6001 and the 0 of the
    // disconnection are left.
    EXPECT_EQ(Calls().ports, (std::vector<unsigned short>{5000, 6001, 0}));

    kernel->SetNetworkCreateHostCallback(nullptr, nullptr);
    kernel->SetNetworkDisconnectCallback(nullptr, nullptr);
    kernel->SetNetworkSearchLANServerCallback(nullptr, nullptr);
}

// Only addresses that start with a web scheme pass, in upper or lower case, and they are handed
// over as written. Other schemes, text with a web address further in and the empty string do not
// reach the hook.
TEST_F(KernelServices, OpenURLHandsOnlyWebAddressesToTheHost)
{
    Calls() = HookCalls();
    // The user pointer is null here and the hook is called all the same, unlike the hook for the
    // LAN search.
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

// Options belong to a loaded game: without one, setting an option is ignored with a warning and
// reading it gives null. Once set, an option keeps its first value until the kernel shuts down.
TEST_F(KernelServices, ClientOptionsNeedAGameAndKeepTheFirstValue)
{
    kernel->SetClientOption("quality", "high");
    EXPECT_EQ(CountLines('W', 1, "Kernel::SetClientOption called while no game is loaded, ignored."), 1);
    EXPECT_EQ(kernel->GetClientOption("quality"), nullptr);

    // An empty game that was never run is enough for options to be accepted.
    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    kernel->SetClientOption("quality", "high");
    // The second value is dropped without replacing the first, so "high" is still read back below.
    kernel->SetClientOption("quality", "low");
    // The value must be stored in full and yet not appear in a log line, which the loop below
    // checks against the text of each line.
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
    // The kernel is started again before the option is looked up, so the null shows that options
    // do not survive a shutdown and a new start.
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    EXPECT_EQ(kernel->GetClientOption("quality"), nullptr);
}

// A name can be registered once: the second attempt returns false and logs nothing more, so the
// message is counted once. Removing a name that is already gone is harmless, and looking it up
// then gives null.
TEST_F(KernelServices, ClientFunctionsRegisterOnce)
{
    // The kernel only keeps the descriptor's address.
    int storage = 0;
    // The address of a plain int will do as a descriptor, because it is compared and never read
    // through.
    auto const *function = reinterpret_cast<KVRX::AIFunction const *>(&storage);
    EXPECT_TRUE(kernel->RegisterClientFunction("getScore", function));
    EXPECT_FALSE(kernel->RegisterClientFunction("getScore", function));
    EXPECT_EQ(CountLines('M', 110, "Registered client function 'getScore'"), 1);
    EXPECT_EQ(kernel->GetClientFunction("getScore"), function);
    kernel->UnregisterClientFunction("getScore");
    kernel->UnregisterClientFunction("getScore");
    EXPECT_EQ(kernel->GetClientFunction("getScore"), nullptr);
}

// The three lists behave alike: a buffer or texture enters its list when
// made and leaves it when destroyed, the others keeping their order;
// registering a listed one again changes nothing, and one unregistered by
// hand and registered again goes last.
template <class T, class Create, class Listed>
void CheckContextLossList(char const *kind, Kernel &kernel, Create const &create, Listed const &listed)
{
    // The same checks run for three kinds of object, and this adds the kind to a failure message.
    SCOPED_TRACE(kind);
    // Turns the list into letters by order of creation: made[0] is 'a', made[1] is 'b'. Objects
    // that the test did not make are skipped. Released ones are set to null in the vector, so a
    // null entry left in the list would match one of them and show up as an extra letter.
    auto names = [&](std::vector<T *> const &made) {
        std::string text;
        Array<T *> const &list = listed(kernel);
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            for (size_t k = 0; k < made.size(); ++k)
                if (list[i] == made[k])
                    text += char('a' + k);
        return text;
    };
    // Other objects may be listed already, so the final count is compared with this one and not
    // with zero.
    uint32_t const before = listed(kernel).GetCount();
    std::vector<T *> made(4, nullptr);
    // The loop only creates; the "abcd" below therefore shows that creation itself registers each
    // object, in order.
    for (T *&object : made)
        ASSERT_TRUE(create(&object));
    EXPECT_EQ(names(made), "abcd");
    kernel.RegisterAsSensibleToGraphicContextLoss(made[0]);
    EXPECT_EQ(names(made), "abcd");
    kernel.UnregisterAsSensibleToGraphicContextLoss(made[0]);
    // Taking out an object that is no longer listed has to leave the others untouched.
    kernel.UnregisterAsSensibleToGraphicContextLoss(made[0]);
    EXPECT_EQ(names(made), "bcd");
    kernel.RegisterAsSensibleToGraphicContextLoss(made[0]);
    EXPECT_EQ(names(made), "bcda");
    made[2]->Release();
    // Clearing the pointer keeps the test from comparing with a destroyed object, whose address a
    // new one could get.
    made[2] = nullptr;
    EXPECT_EQ(names(made), "bda");
    made[1]->Release();
    made[1] = nullptr;
    EXPECT_EQ(names(made), "da");
    // The last two objects, 'a' and 'd', go, and with them the last entries that the test added.
    made[0]->Release();
    made[3]->Release();
    EXPECT_EQ(listed(kernel).GetCount(), before);
}

// The three kinds go through the same checks, each with its own creation function and its own
// list, and the end covers a null object and a closed device.
TEST_F(KernelServices, ContextLossListsKeepOrderAndListEachObjectOnce)
{
    CheckContextLossList<GFXTexture>(
        "textures", *kernel, GFXTexture::CreateEmpty,
        [](Kernel &k) -> Array<GFXTexture *> const & { return k.GetTexturesSensibleToGraphicContextLoss(); });
    CheckContextLossList<GFXVertexBuffer>("vertex buffers", *kernel, GFXVertexBuffer::CreateEmpty,
                                          [](Kernel &k) -> Array<GFXVertexBuffer *> const & {
                                              return k.GetVertexBuffersSensibleToGraphicContextLoss();
                                          });
    CheckContextLossList<GFXIndexBuffer>("index buffers", *kernel, GFXIndexBuffer::CreateEmpty,
                                         [](Kernel &k) -> Array<GFXIndexBuffer *> const & {
                                             return k.GetIndexBuffersSensibleToGraphicContextLoss();
                                         });
    // Null is never listed.
    uint32_t const textures = kernel->GetTexturesSensibleToGraphicContextLoss().GetCount();
    // The cast picks the overload for textures; a bare nullptr would fit the pointers of all three
    // kinds.
    kernel->RegisterAsSensibleToGraphicContextLoss(static_cast<GFXTexture *>(nullptr));
    EXPECT_EQ(kernel->GetTexturesSensibleToGraphicContextLoss().GetCount(), textures);
    // The closed device cannot lose its context: nothing to rebuild.
    Lines().clear();
    EXPECT_TRUE(kernel->HandleGraphicContextLoss());
    EXPECT_TRUE(Lines().empty());
}

// A device that keeps system copies of its textures rebuilds what the lists
// name after a lost context: it is handed the objects still listed, with no
// hole where a released one was (a hole reads null, and the device would
// free the device data of each entry it is given).
TEST_F(KernelServices, AContextLossHandsTheDeviceOnlyTheObjectsStillListed)
{
    GFXDevice *device = kernel->GetGFXDevice();
    ASSERT_NE(device, nullptr);
    // This flag is what makes the kernel go through the rebuild; in the test before, on a closed
    // device without it, the call returned without a log line.
    device->GetCaps().keepTextureSystemCopy = 1;
    std::vector<GFXTexture *> textures(3, nullptr);
    std::vector<GFXVertexBuffer *> vertexBuffers(3, nullptr);
    std::vector<GFXIndexBuffer *> indexBuffers(3, nullptr);
    // The counts before creation are kept because the lists may already hold other objects.
    uint32_t const texturesBefore = kernel->GetTexturesSensibleToGraphicContextLoss().GetCount();
    uint32_t const vertexBuffersBefore = kernel->GetVertexBuffersSensibleToGraphicContextLoss().GetCount();
    uint32_t const indexBuffersBefore = kernel->GetIndexBuffersSensibleToGraphicContextLoss().GetCount();
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(GFXTexture::CreateEmpty(&textures[i]));
        ASSERT_TRUE(GFXVertexBuffer::CreateEmpty(&vertexBuffers[i]));
        ASSERT_TRUE(GFXIndexBuffer::CreateEmpty(&indexBuffers[i]));
    }
    // One object of each kind goes, from a different place each time: the middle texture, the
    // first vertex buffer and the last index buffer. A hole would thus show wherever in the list
    // it was left.
    textures[1]->Release();
    vertexBuffers[0]->Release();
    indexBuffers[2]->Release();
    Lines().clear();
    EXPECT_TRUE(kernel->HandleGraphicContextLoss());
    EXPECT_EQ(CountLines('M', LogCategory::kDebug, "Handling graphic context loss..."), 1);
    // Three were made and one was released, so two more than before must be listed, and handling
    // the loss must neither add nor remove entries.
    EXPECT_EQ(kernel->GetTexturesSensibleToGraphicContextLoss().GetCount(), texturesBefore + 2);
    EXPECT_EQ(kernel->GetVertexBuffersSensibleToGraphicContextLoss().GetCount(), vertexBuffersBefore + 2);
    EXPECT_EQ(kernel->GetIndexBuffersSensibleToGraphicContextLoss().GetCount(), indexBuffersBefore + 2);
    textures[0]->Release();
    textures[2]->Release();
    vertexBuffers[1]->Release();
    vertexBuffers[2]->Release();
    indexBuffers[0]->Release();
    indexBuffers[1]->Release();
    // The flag is held by the device and not by the test, so it would stay set after this test if
    // it were not cleared here.
    device->GetCaps().keepTextureSystemCopy = 0;
}

// Releasing textures finds each one's entry without a search: the array
// work of releasing n of them, last made first, is none at all (each one
// leaves from the end); first made first, it is the entries kept when the
// holes left at the front outnumber them: n = 100 keeps 49, 24, 11, 5 and
// 2 (91), n = 200 keeps 99, 49, 24, 11, 5 and 2 (190). A search of the
// list from its front looked at n(n + 1) / 2 entries, last made first.
TEST_F(KernelServices, ContextLossListLetsTexturesGoWithoutSearching)
{
    // The number of textures, the order of release, and the array work that all the releases
    // together may cost.
    struct Case
    {
        uint32_t n;
        bool lastFirst;
        uint64_t work;
    };
    for (Case const &c :
         {Case{100, true, 0}, Case{200, true, 0}, Case{100, false, 91}, Case{200, false, 190}}) {
        SCOPED_TRACE(testing::Message() << c.n << (c.lastFirst ? " last made first" : " first made first"));
        uint32_t const before = kernel->GetTexturesSensibleToGraphicContextLoss().GetCount();
        // The expected work holds only for a list that starts empty: older entries would be kept
        // and moved along with the new ones and add to the count.
        ASSERT_EQ(before, 0u);
        std::vector<GFXTexture *> textures(c.n, nullptr);
        for (GFXTexture *&texture : textures)
            ASSERT_TRUE(GFXTexture::CreateEmpty(&texture));
        // The count starts after the textures are made, so the growth of the list is left out.
        uint64_t const start = ArrayWork::Get();
        // With n = 100 and last made first, the indices run from 99 down to 0. First made first,
        // the 51st release leaves 51 holes against 49 entries, and those 49 are moved; 25 releases
        // later 25 holes stand against 24 entries, which are moved in turn, and so on.
        for (uint32_t i = 0; i < c.n; ++i)
            textures[c.lastFirst ? c.n - 1 - i : i]->Release();
        EXPECT_EQ(ArrayWork::Get() - start, c.work);
        EXPECT_EQ(kernel->GetTexturesSensibleToGraphicContextLoss().GetCount(), 0u);
    }
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest::KernelServicesTests
