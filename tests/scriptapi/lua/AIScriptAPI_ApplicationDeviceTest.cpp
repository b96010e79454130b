#include "ApplicationPackageFixture.h"

#include "files/CodeSigning.h"
#include "files/PakFile.h"
#include "foundation/Buffer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "tests/script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace AIScriptAPI_ApplicationDeviceTests {

using namespace Tovarin::EngineCore;

namespace {

// Picture files the game handed to its host.
struct SavedFile
{
    std::string sName;
    std::vector<unsigned char> aBytes;
};

std::vector<SavedFile> &Saved()
{
    static std::vector<SavedFile> files;
    return files;
}

uint32_t LE32(std::vector<unsigned char> const &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The package's fixture, with the current user's files landing in Saved().
class ApplicationDeviceTest : public ApplicationTest::ApplicationPackageTest
{
protected:
    void SetUp() override
    {
        ApplicationPackageTest::SetUp();
        Saved().clear();
        game->SetPlayerFileSaveCallback(
            [](GamePlayer *, String const &name, Buffer const &data, void *) {
                Saved().push_back(
                    {name.GetBuffer(),
                     std::vector<unsigned char>(data.GetData(), data.GetData() + data.GetDataSize())});
                return true;
            },
            nullptr);
    }

    void TearDown() override
    {
        game->SetOption(12, 0, true);
        ApplicationPackageTest::TearDown();
    }

    // Warnings of the scripting category that begin with the text.
    static int ScriptingWarnings(std::string const &start)
    {
        int count = 0;
        for (auto const &line : TestSupport::LogLineRecorder::Lines())
            if (line.level == 'W' && line.category == LogCategory::kScripting &&
                line.text.rfind(start, 0) == 0)
                ++count;
        return count;
    }
};

// The kernel's device on OpenGL (Mesa), 30 by 20 pixels.
class ApplicationViewportTest : public ApplicationDeviceTest
{
protected:
    void SetUp() override
    {
        ApplicationDeviceTest::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 30, 20, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        ASSERT_EQ(device->GetCurrentRenderTarget(), device->GetDefaultRenderTarget());
        ASSERT_TRUE(device->Clear(true, true, false, true));
    }

    GFXDevice *device = nullptr;
};

// Width and height follow the viewport's part of the target, swapped under
// a quarter turn; the ratio is inverted then.
TEST_F(ApplicationViewportTest, AQuarterTurnSwapsTheViewportsSides)
{
    GFXViewport half;
    half.fWidth = 0.5f;
    device->GetCurrentRenderTarget()->SetViewport(half);
    struct Case
    {
        int iRotationOption;
        double dWidth;
        double dHeight;
        double dRatio;
    };
    // Target 30 x 20, viewport 15 x 20: ratio 0.75, or 1 / 0.75 turned.
    Case const cases[] = {
        {0, 15, 20, 0.75},
        {3, 20, 15, 1.0 / 0.75}, // 90 degrees
        {1, 20, 15, 1.0 / 0.75}, // -90 degrees
        {2, 15, 20, 0.75},       // 180 degrees
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iRotationOption);
        Run("application.setOption(application.kOptionViewportRotation, " +
            std::to_string(c.iRotationOption) + ")");
        EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportWidth()"), c.dWidth);
        EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportHeight()"), c.dHeight);
        EXPECT_NEAR(RunForNumber("return application.getCurrentUserViewportAspectRatio()"), c.dRatio, 1e-6);
    }
    // A quarter of the height in view: 15 x 5, ratio 3; turned, 5 x 15 and
    // 1 / 3.
    GFXViewport corner;
    corner.fWidth = 0.5f;
    corner.fHeight = 0.25f;
    device->GetCurrentRenderTarget()->SetViewport(corner);
    for (int rotation : {0, 3}) {
        SCOPED_TRACE(rotation);
        Run("application.setOption(application.kOptionViewportRotation, " + std::to_string(rotation) + ")");
        EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportWidth()"), rotation == 0 ? 15 : 5);
        EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportHeight()"), rotation == 0 ? 5 : 15);
        EXPECT_NEAR(RunForNumber("return application.getCurrentUserViewportAspectRatio()"),
                    rotation == 0 ? 3.0 : 1.0 / 3.0, 1e-6);
    }
    // A viewport without height gives the ratio 1 (then turned: still 1).
    half.fHeight = 0.0f;
    device->GetCurrentRenderTarget()->SetViewport(half);
    EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportAspectRatio()"), 1);
}

// The script asks for a 40 x 60 picture of a turned screen: the sizes are
// swapped for the capture, which the turn swaps back.
TEST_F(ApplicationViewportTest, ScreenshotsUnderAQuarterTurnHaveTheAskedSize)
{
    Run("application.setOption(application.kOptionViewportRotation, 3)");
    Run("application.saveCurrentUserScreen('shot.bmp', 40, 60)");
    ASSERT_EQ(Saved().size(), 1u);
    EXPECT_EQ(Saved()[0].sName, "shot.bmp");
    ASSERT_GE(Saved()[0].aBytes.size(), 54u);
    EXPECT_EQ(LE32(Saved()[0].aBytes, 18), 40u);
    EXPECT_EQ(LE32(Saved()[0].aBytes, 22), 60u);

    Run("application.setOption(application.kOptionViewportRotation, 0)");
    Run("application.saveCurrentUserScreen('flat.bmp', 40, 60)");
    ASSERT_EQ(Saved().size(), 2u);
    EXPECT_EQ(LE32(Saved()[1].aBytes, 18), 40u);
    EXPECT_EQ(LE32(Saved()[1].aBytes, 22), 60u);
}

// Neither form takes a picture larger than the device's largest texture,
// turned or not.
TEST_F(ApplicationViewportTest, ScreenshotsLargerThanTheDeviceDrawsAreRefused)
{
    kernel->SetCacheCreateFileCallback([](String const &, Buffer const &, void *) { return true; }, nullptr);
    device->GetCaps().maxTextureSize = 32;
    EXPECT_TRUE(RunForBoolean("return application.saveCurrentUserViewportToTexture('fits', 32, 8)"));
    EXPECT_FALSE(RunForBoolean("return application.saveCurrentUserViewportToTexture('wide', 33, 8)"));
    kernel->SetCacheCreateFileCallback(nullptr, nullptr);
    Run("application.saveCurrentUserScreen('tall.bmp', 8, 33)");
    EXPECT_TRUE(Saved().empty());
    Run("application.setOption(application.kOptionViewportRotation, 3)");
    Run("application.saveCurrentUserScreen('turned.bmp', 33, 8)");
    EXPECT_TRUE(Saved().empty());
    Run("application.saveCurrentUserScreen('turned.bmp', 32, 8)");
    EXPECT_EQ(Saved().size(), 1u);
    int refused = 0;
    for (auto const &line : TestSupport::LogLineRecorder::Lines())
        if (line.level == 'W' && line.text.rfind("Refused screenshot '", 0) == 0 &&
            line.text.find("is larger than the device draws (32)") != std::string::npos)
            ++refused;
    EXPECT_EQ(refused, 3);
}

TEST_F(ApplicationViewportTest, ScreenshotNamesThatLeaveTheirFolderAreRefused)
{
    char const *const names[] = {"../shot.bmp", "/tmp/shot.bmp", "shots\\\\shot.bmp", "..", "a/../../b", ""};
    for (char const *name : names) {
        SCOPED_TRACE(name);
        Run(std::string("application.saveCurrentUserScreen('") + name + "', 0, 0)");
        EXPECT_FALSE(RunForBoolean(std::string("return application.saveCurrentUserViewportToTexture('") +
                                   name + "', 0, 0)"));
    }
    // A file of the user's files has no folder.
    Run("application.saveCurrentUserScreen('shots/shot.bmp', 0, 0)");
    EXPECT_TRUE(Saved().empty());
    EXPECT_EQ(ScriptingWarnings("Refused screenshot name '"), 13);
    // A plain name with dots inside is a file name.
    Run("application.saveCurrentUserScreen('shot..1.bmp', 0, 0)");
    EXPECT_EQ(Saved().size(), 1u);
}

// A texture picture becomes a file of the cache, which may lie in a
// sub-folder of the textures' cache folder; without a current user nothing
// is taken, in either form.
TEST_F(ApplicationViewportTest, ATexturePictureMayGoToASubFolderOfTheCache)
{
    static std::vector<std::string> cached;
    cached.clear();
    kernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &, void *) {
            cached.push_back(name.GetBuffer());
            return true;
        },
        nullptr);
    EXPECT_TRUE(RunForBoolean("return application.saveCurrentUserViewportToTexture('shots/snap', 8, 4)"));
    EXPECT_TRUE(RunForBoolean("return application.saveCurrentUserViewportToTexture('a..b/c.tga', 0, 0)"));
    EXPECT_EQ(cached, (std::vector<std::string>{"Resources/Textures/shots/snap.tga",
                                                "Resources/Textures/a..b/c.tga"}));
    EXPECT_EQ(ScriptingWarnings("Refused screenshot name '"), 0);

    game->DestroyPlayer(user->GetID());
    ASSERT_EQ(game->GetCurrentPlayer(), nullptr);
    EXPECT_FALSE(RunForBoolean("return application.saveCurrentUserViewportToTexture('alone', 0, 0)"));
    Run("application.saveCurrentUserScreen('alone.bmp', 0, 0)");
    EXPECT_EQ(cached.size(), 2u);
    EXPECT_TRUE(Saved().empty());
    kernel->SetCacheCreateFileCallback(nullptr, nullptr);
}

// Scripts read the device's current render target, whichever target the
// kernel draws its main view into.
TEST_F(ApplicationViewportTest, ScriptsReadTheDevicesCurrentRenderTarget)
{
    kernel->SetMainRenderTarget(nullptr);
    EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportWidth()"), 30);
    EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportHeight()"), 20);
    EXPECT_NEAR(RunForNumber("return application.getCurrentUserViewportAspectRatio()"), 1.5, 1e-6);
    kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    ASSERT_TRUE(device->SetRenderTarget(nullptr));
    EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportWidth()"), 0);
    EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportHeight()"), 0);
    EXPECT_EQ(RunForNumber("return application.getCurrentUserViewportAspectRatio()"), 1);
    ASSERT_TRUE(device->SetDefaultRenderTarget());
}

// The game's plug-ins folder is "Plugins/" of the working folder: the test
// works in a folder of its own.
class ApplicationPluginTest : public ApplicationDeviceTest
{
protected:
    void SetUp() override
    {
        ApplicationDeviceTest::SetUp();
        pFolder = std::make_unique<PluginTestSupport::PluginsFolder>();
        oOldCurrent = std::filesystem::current_path();
        std::filesystem::current_path(pFolder->Root());
        pFolder->Add("Good", PluginTestSupport::Manifest("Good", "good.so"), "good.so");
    }

    void TearDown() override
    {
        game->UnregisterAllNativePlugins();
        PakFile::EnableUnsignedPlugins(false);
        std::filesystem::current_path(oOldCurrent);
        pFolder.reset();
        ApplicationDeviceTest::TearDown();
    }

    std::unique_ptr<PluginTestSupport::PluginsFolder> pFolder;
    std::filesystem::path oOldCurrent;
};

TEST_F(ApplicationPluginTest, OnlyAPluginFolderOfTheGameLoadsUnderTheSigningRule)
{
    // Paths that would reach a library anywhere else are refused before any
    // file is read.
    std::string const outside = pFolder->Root().string() + "/Plugins/Good";
    char const *const paths[] = {"../Plugins/Good", "Plugins/Good", "Good/", "..", "", "Good\\\\x"};
    for (char const *path : paths)
        EXPECT_FALSE(RunForBoolean(std::string("return application.registerNativePlugin('") + path + "')"))
            << path;
    EXPECT_FALSE(RunForBoolean("return application.registerNativePlugin('" + outside + "')"));
    EXPECT_EQ(ScriptingWarnings("Refused native plugin path '"), 7);

    // The folder's manifest carries no certificate: refused unless unsigned
    // plug-ins are explicitly allowed.
    EXPECT_FALSE(RunForBoolean("return application.registerNativePlugin('Good')"));
    EXPECT_FALSE(RunForBoolean("return application.isPluginRegistered('Good')"));
    PakFile::EnableUnsignedPlugins(true);
    EXPECT_TRUE(RunForBoolean("return application.registerNativePlugin('Good')"));
    EXPECT_TRUE(RunForBoolean("return application.isPluginRegistered('Good')"));
    EXPECT_FALSE(RunForBoolean("return application.isPluginRegistered('Other')"));
    EXPECT_FALSE(RunForBoolean("return application.registerNativePlugin('Missing')"));
}

} // namespace

}  // namespace AIScriptAPI_ApplicationDeviceTests
