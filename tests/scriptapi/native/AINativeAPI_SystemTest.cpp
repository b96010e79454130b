#include "script/AIScriptTestSupport.h"

#include "devices/LocationManager.h"
#include "foundation/FileUtils.h"
#include "foundation/SystemUtils.h"
#include "graphics/device/GFXDevice.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/ops/SystemOps.h"
#include "tests/scriptapi/native/TestPluginCaller.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AINativeAPI_SystemTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;
using namespace Tovarin::EngineCore::NativeTestSupport;
using Var = KVRX::AIVariable;

namespace SystemId {
constexpr unsigned int getGPUCapability = 0xF7AB0529u;
constexpr unsigned int getClientType = 0x582E48ECu;
constexpr unsigned int getClientConfigString = 0x64306CB7u;
constexpr unsigned int callClientFunction = 0x47F3F4BDu;
constexpr unsigned int getOSType = 0x31474FA7u;
constexpr unsigned int getLastKnownLocation = 0xBE0861A3u;
constexpr unsigned int getLastKnownHeading = 0x41B549CBu;
constexpr unsigned int getLastKnownTrueHeading = 0x6C95E1B3u;
constexpr unsigned int enableLocationUpdates = 0x6C8BC648u;
constexpr unsigned int findFiles = 0xAC9B728Eu;
constexpr unsigned int getDirectoryFreeSpace = 0xAD5A4502u;
constexpr unsigned int getSupportedScreenResolutionAt = 0x4B5C2BD4u;
constexpr unsigned int getOSVersion = 0x5F7F564Du;
constexpr unsigned int getGPUModelDescription = 0x29906A6Eu;
constexpr unsigned int getSupportedScreenResolutionCount = 0x62987E4Au;
constexpr unsigned int isInstalled = 0x0B52C391u;
constexpr unsigned int getInstallationStatus = 0x94BB1235u;
constexpr unsigned int launch = 0x8498F015u;
constexpr unsigned int openURL = 0x5CFC8557u;
constexpr unsigned int hasPersistentStorageManager = 0x58154B38u;
constexpr unsigned int openPersistentStorageManager = 0x4E660D49u;
constexpr unsigned int getUnixTimestampString = 0xBDD5ED08u;
} // namespace SystemId

Var S(char const *text)
{
    Var record;
    record.SetStringValue(text);
    return record;
}

// The test plug-in over an empty game's AI stack; the kernel is the
// fixture's.
class NativeSystemPackage : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ASSERT_TRUE(oCaller.Load(pStack));
    }
    void TearDown() override
    {
        oCaller.Unload();
        ScriptFixture::TearDown();
    }

    TestPluginCaller oCaller;
};

// A host function that keeps its argument count and answers three results,
// the second of a kind no record has.
int gClientCount = -1;
std::vector<Var> gClientArguments;

int RecordSystemClientCall(int count, Var const *arguments, Var *results)
{
    gClientCount = count;
    gClientArguments.assign(arguments, arguments + 32);
    results[0].SetStringValue("first");
    results[1].SetNumberValue(2.0f);
    reinterpret_cast<unsigned char *>(&results[1])[0] = 0x41;
    results[2].SetBooleanValue(true);
    return 3;
}

KVRX::AIFunction const kSystemClientCall = {"record", RecordSystemClientCall, "", "", "", nullptr};

TEST_F(NativeSystemPackage, ClientFunctionsTypesAndConfigStrings)
{
    EXPECT_EQ(oCaller.Number(SystemId::getOSType, {}), 4.0f);
    unsigned major = 0;
    unsigned minor = 0;
    unsigned bugfix = 0;
    SystemUtils::GetVersion(major, minor, bugfix);
    ASSERT_EQ(oCaller.Call(SystemId::getOSVersion, {}), 3);
    EXPECT_EQ(oCaller.aResults[0].GetNumberValue(), float(major));
    EXPECT_EQ(oCaller.aResults[1].GetNumberValue(), float(minor));
    EXPECT_EQ(oCaller.aResults[2].GetNumberValue(), float(bugfix));

    // An unknown function gives no result at all.
    EXPECT_EQ(oCaller.Call(SystemId::callClientFunction, {S("none")}), 0);
    EXPECT_TRUE(oCaller.aResults[0].IsNil());

    ASSERT_TRUE(pKernel->RegisterClientFunction(String("record"), &kSystemClientCall));
    std::vector<Var> arguments{S("record")};
    for (int i = 0; i < 40; ++i)
        arguments.push_back(Var(float(i)));
    // An argument of an unknown kind is passed as nil.
    reinterpret_cast<unsigned char *>(&arguments[3])[0] = 0x41;
    gClientCount = -1;
    // Only the first result before the unknown one reaches the caller.
    EXPECT_EQ(oCaller.Call(SystemId::callClientFunction, arguments), 1);
    EXPECT_EQ(gClientCount, 32);
    EXPECT_EQ(gClientArguments[0].GetNumberValue(), 0.0f);
    EXPECT_TRUE(gClientArguments[2].IsNil());
    EXPECT_EQ(gClientArguments[31].GetNumberValue(), 31.0f);
    EXPECT_STREQ(oCaller.aResults[0].GetStringValue(), "first");
    pKernel->UnregisterClientFunction(String("record"));

    pKernel->SetClientType(Kernel::kClientTypeEmbedded);
    EXPECT_EQ(oCaller.Number(SystemId::getClientType, {}), 1.0f);
    pKernel->SetClientType(Kernel::kClientTypeStandalone);
    EXPECT_EQ(oCaller.Number(SystemId::getClientType, {}), 0.0f);

    pKernel->SetClientOption(String("quality"), String("high"));
    EXPECT_EQ(oCaller.Text(SystemId::getClientConfigString, {S("quality")}), "high");
    EXPECT_EQ(oCaller.Call(SystemId::getClientConfigString, {S("never")}), 1);
    EXPECT_TRUE(oCaller.aResults[0].IsNil());
}

TEST_F(NativeSystemPackage, GPUAndDisplayWithoutAnInitialisedDevice)
{
    for (float capability : {0.0f, 1.0f, 21.0f, -1.0f})
        EXPECT_FALSE(oCaller.Flag(SystemId::getGPUCapability, {Var(capability)})) << capability;
    EXPECT_EQ(oCaller.Call(SystemId::getSupportedScreenResolutionAt, {Var(0.0f)}), 2);
    EXPECT_TRUE(oCaller.aResults[0].IsNil());
    EXPECT_TRUE(oCaller.aResults[1].IsNil());
}

TEST_F(NativeSystemPackage, GPUCapabilitiesOnMesa)
{
    GFXDevice *device = pKernel->GetGFXDevice();
    ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, false, false, false, false));
    // llvmpipe offers every flag the answers combine.
    for (int i = 0; i <= 20; ++i)
        EXPECT_TRUE(oCaller.Flag(SystemId::getGPUCapability, {Var(float(i))})) << i;
    EXPECT_FALSE(oCaller.Flag(SystemId::getGPUCapability, {Var(21.0f)}));
    EXPECT_FALSE(oCaller.Flag(SystemId::getGPUCapability, {Var(-1.0f)}));
    device->SetUseMultiSampling(true);
    EXPECT_FALSE(oCaller.Flag(SystemId::getGPUCapability, {Var(7.0f)}));
    EXPECT_TRUE(oCaller.Flag(SystemId::getGPUCapability, {Var(9.0f)}));
    device->SetUseMultiSampling(false);

    EXPECT_NE(oCaller.Text(SystemId::getGPUModelDescription, {}).find("llvmpipe"), std::string::npos);
    uint32_t const modes = device->GetSupportedDisplayModeCount();
    EXPECT_EQ(oCaller.Number(SystemId::getSupportedScreenResolutionCount, {}), float(modes));
    if (modes > 0) {
        GFXDevice::DisplayMode const &mode = device->GetSupportedDisplayModeAt(modes - 1);
        ASSERT_EQ(oCaller.Call(SystemId::getSupportedScreenResolutionAt, {Var(float(modes - 1))}), 2);
        EXPECT_EQ(oCaller.aResults[0].GetNumberValue(), float(mode.iWidth));
        EXPECT_EQ(oCaller.aResults[1].GetNumberValue(), float(mode.iHeight));
    }
    EXPECT_EQ(oCaller.Call(SystemId::getSupportedScreenResolutionAt, {Var(float(modes))}), 2);
    EXPECT_TRUE(oCaller.aResults[0].IsNil());
    device->Shutdown();
}

TEST_F(NativeSystemPackage, LocationAndHeadingWhileDisabled)
{
    LocationManager *manager = pKernel->GetLocationManager();
    ASSERT_NE(manager, nullptr);
    manager->ExternalUpdateLocation(48.5f, 2.25f, 35.0f);
    manager->ExternalUpdateHeading(90.0f, 92.5f);
    EXPECT_FALSE(oCaller.Flag(SystemId::enableLocationUpdates, {Var(true)}));
    ASSERT_EQ(oCaller.Call(SystemId::getLastKnownLocation, {}), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(oCaller.aResults[i].GetNumberValue(), 0.0f);
    EXPECT_EQ(oCaller.Number(SystemId::getLastKnownHeading, {}), -1.0f);
    EXPECT_EQ(oCaller.Number(SystemId::getLastKnownTrueHeading, {}), -1.0f);
}

TEST_F(NativeSystemPackage, FilesAndFreeSpace)
{
    std::string const folder = sWorkPath + "search";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/a.txt") << "a";
    std::ofstream(folder + "/b.dat") << "b";
    AIVariable::Table table;
    AIVariable kept;
    kept.SetStringValue("one");
    table.Add(kept);
    kept.SetStringValue("two");
    table.Add(kept);
    Var const handle = HandleRecord(pStack->CreateTemporaryHandle(AIStack::eHandleTable, &table, false));
    EXPECT_TRUE(oCaller.Flag(SystemId::findFiles, {handle, S(folder.c_str()), S("*.txt")}));
    ASSERT_EQ(table.GetCount(), 3u);
    EXPECT_STREQ(table[2].GetStringValue()->GetBuffer(), "a.txt");
    std::string const missing = folder + "/missing";
    EXPECT_FALSE(oCaller.Flag(SystemId::findFiles, {handle, S(missing.c_str()), S("*")}));

    struct statvfs info
    {
    };
    ASSERT_EQ(statvfs(sWorkPath.c_str(), &info), 0);
    double const expected = double(((uint64_t(info.f_bavail) * info.f_frsize) >> 10) & 0xFFFFFFFFu);
    // Other programs write to the disk meanwhile: within 64 MiB.
    EXPECT_NEAR(oCaller.Number(SystemId::getDirectoryFreeSpace, {S(sWorkPath.c_str())}), expected, 65536.0);
    EXPECT_EQ(oCaller.Call(SystemId::getDirectoryFreeSpace, {S(missing.c_str())}), 1);
    EXPECT_TRUE(oCaller.aResults[0].IsNil());
}

std::string gSystemLaunched;
std::string gSystemOpened;

bool LaunchSystemPack(String const &pack, String const &conf, void *)
{
    gSystemLaunched = std::string(pack.GetBuffer()) + " " + conf.GetBuffer();
    return true;
}

void OpenSystemAddress(String const &url, String const &target, void *)
{
    gSystemOpened = std::string(url.GetBuffer()) + " " + target.GetBuffer();
}

TEST_F(NativeSystemPackage, HostServicesAndNeutralAnswers)
{
    EXPECT_FALSE(oCaller.Flag(SystemId::isInstalled, {S("pack://a")}));
    EXPECT_EQ(oCaller.Number(SystemId::getInstallationStatus, {S("pack://a")}), 0.0f);
    EXPECT_FALSE(oCaller.Flag(SystemId::launch, {S("pack://a"), S("conf")}));
    EXPECT_EQ(CountLines('W', "Pack install system not available..."), 3);
    pKernel->SetPackLaunchCallback(LaunchSystemPack, nullptr);
    EXPECT_TRUE(oCaller.Flag(SystemId::launch, {S("pack://a"), S("conf")}));
    EXPECT_EQ(gSystemLaunched, "pack://a conf");
    pKernel->SetPackLaunchCallback(nullptr, nullptr);

    EXPECT_EQ(oCaller.Call(SystemId::openURL, {S("https://example.org/"), S("_blank")}), 0);
    EXPECT_EQ(CountLines('W', "OpenURL system not available or did fail..."), 1);
    pKernel->SetOpenURLCallback(OpenSystemAddress, nullptr);
    EXPECT_EQ(oCaller.Call(SystemId::openURL, {S("https://example.org/"), S("_blank")}), 0);
    EXPECT_EQ(gSystemOpened, "https://example.org/ _blank");
    pKernel->SetOpenURLCallback(nullptr, nullptr);

    EXPECT_FALSE(oCaller.Flag(SystemId::hasPersistentStorageManager, {}));
    EXPECT_FALSE(oCaller.Flag(SystemId::openPersistentStorageManager, {Var(7.0f), Var(9.0f)}));
    EXPECT_FALSE(oCaller.Flag(SystemId::openPersistentStorageManager, {}));
}

// Plug-ins judge ambient occlusion by several draw buffers alone and
// colour grading by 3D textures; scripts by the depth texture the occlusion
// pass reads, and not by 3D textures. One flag is taken away at a time from
// llvmpipe, which has them all.
TEST_F(NativeSystemPackage, AmbientOcclusionAndColourGradingFollowEachFacesFlags)
{
    GFXDevice *device = pKernel->GetGFXDevice();
    ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, false, false, false, false));
    GFXDeviceCaps &caps = device->GetCaps();
    struct Case
    {
        uint8_t GFXDeviceCaps::*pFlag;
        float fCapability;
        bool bNative;
        bool bScript;
    };
    Case const cases[] = {
        {&GFXDeviceCaps::volumeTextures, 20.0f, false, true},
        {&GFXDeviceCaps::volumeTextures, 3.0f, true, true},
        {&GFXDeviceCaps::depthTextures, 18.0f, true, false},
        {&GFXDeviceCaps::depthEffects, 18.0f, true, false},
        {&GFXDeviceCaps::drawBuffers, 18.0f, false, false},
        {&GFXDeviceCaps::fragmentPrograms, 20.0f, false, false},
        {&GFXDeviceCaps::framebufferObjects, 18.0f, false, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.fCapability);
        uint8_t const kept = caps.*c.pFlag;
        ASSERT_NE(kept, 0);
        caps.*c.pFlag = 0;
        EXPECT_EQ(oCaller.Flag(SystemId::getGPUCapability, {Var(c.fCapability)}), c.bNative);
        EXPECT_EQ(SystemOps::HasGPUCapability(uint32_t(c.fCapability), SystemOps::kScriptCapabilityRule),
                  c.bScript);
        caps.*c.pFlag = kept;
    }
    device->Shutdown();
}

// The time in seconds since 1970 in full, past 2038 too.
TEST_F(NativeSystemPackage, TheUnixTimeKeepsCountingAfter2038)
{
    struct Case
    {
        uint64_t iSeconds;
        char const *pText;
    };
    Case const cases[] = {
        {0, "0"},
        {2147483647, "2147483647"}, // 2038-01-19 03:14:07
        {2147483648, "2147483648"}, // one second later
        {4102444800, "4102444800"}, // 2100-01-01
        {4294967296, "4294967296"}, // 2106-02-07 06:28:16
    };
    for (Case const &c : cases)
        EXPECT_EQ(SystemOps::FormatUnixTimestamp(c.iSeconds), c.pText);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string const expected = std::to_string(uint64_t(::time(nullptr)));
        std::string const got = oCaller.Text(SystemId::getUnixTimestampString, {});
        if (got == expected || attempt == 1) {
            EXPECT_EQ(got, expected);
            break;
        }
    }
}

// The pool takes the numbers' float bits: 7 is 0x40E00000, 9 is 0x41100000,
// 1.5 is 0x3FC00000 and a missing second number 0.
TEST_F(NativeSystemPackage, PersistentStorageKeepsTheFloatBitsOfItsIDs)
{
    FileUtils::SetPersistentPoolUserID(1);
    FileUtils::SetPersistentPoolNuiSkeletonTrackingID(1);
    EXPECT_FALSE(oCaller.Flag(SystemId::openPersistentStorageManager, {}));
    EXPECT_EQ(FileUtils::GetPersistentPoolUserID(), 1u);
    EXPECT_FALSE(oCaller.Flag(SystemId::openPersistentStorageManager, {Var(7.0f), Var(9.0f)}));
    EXPECT_EQ(FileUtils::GetPersistentPoolUserID(), 0x40E00000u);
    EXPECT_EQ(FileUtils::GetPersistentPoolNuiSkeletonTrackingID(), 0x41100000u);
    EXPECT_FALSE(oCaller.Flag(SystemId::openPersistentStorageManager, {Var(1.5f)}));
    EXPECT_EQ(FileUtils::GetPersistentPoolUserID(), 0x3FC00000u);
    EXPECT_EQ(FileUtils::GetPersistentPoolNuiSkeletonTrackingID(), 0u);
    FileUtils::SetPersistentPoolUserID(0);
}

} // namespace AINativeAPI_SystemTests
