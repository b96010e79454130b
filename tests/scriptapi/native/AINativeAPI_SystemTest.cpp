#include "script/AIScriptTestSupport.h"

#include "devices/LocationManager.h"
#include "foundation/FileUtils.h"
#include "foundation/SystemUtils.h"
#include "graphics/device/GFXDevice.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/ops/SystemOps.h"
#include "tests/scriptapi/native/TestPluginCaller.h"
#include "kernel/Kernel.h"
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/d3d9/D3D9StandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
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
using Tovarin::EngineCore::AIVariable;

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
constexpr unsigned int getClipboardText = 0x0E543729u;
constexpr unsigned int setClipboardText = 0x3C424530u;
constexpr unsigned int getYear = 0x1D15BB39u;
constexpr unsigned int getMonth = 0x69A8AAC9u;
constexpr unsigned int getDayOfMonth = 0x3837C84Du;
constexpr unsigned int getDayOfWeek = 0xBCAF1FFFu;
constexpr unsigned int getTimeOfDay = 0xDC30929Cu;
constexpr unsigned int setWakeLock = 0xBB97F1BBu;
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

    // An unknown function gives no result at all, and a warning that names
    // it.
    EXPECT_EQ(oCaller.Call(SystemId::callClientFunction, {S("none")}), 0);
    EXPECT_TRUE(oCaller.aResults[0].IsNil());
    EXPECT_EQ(CountLines('W', "Could not find client function 'none'"), 1);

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
    // KiB kept to 32 bits: past 4 TiB the figure stays at the largest.
    // Other programs write to the disk meanwhile: within 64 MiB.
    double const expected =
        double(std::min<uint64_t>((uint64_t(info.f_bavail) * info.f_frsize) >> 10, 4294967295u));
    double const told = oCaller.Number(SystemId::getDirectoryFreeSpace, {S(sWorkPath.c_str())});
    // A 32-bit float may round the largest figures up to 2^32 itself.
    EXPECT_LE(told, 4294967296.0);
    EXPECT_NEAR(told, expected, 65536.0);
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

// Each date field is the local time's own: the year from 1900 on, the
// month 0 to 11, the day of the month 1 to 31, the weekday 0 for Sunday
// and the seconds since midnight, as the C library's local time gives them.
TEST_F(NativeSystemPackage, DateFieldsOfTheLocalTime)
{
    unsigned int const ids[] = {SystemId::getYear, SystemId::getMonth, SystemId::getDayOfMonth,
                                SystemId::getDayOfWeek, SystemId::getTimeOfDay};
    // Read on both sides of a second's change would differ: retry once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        time_t const now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        std::vector<float> const expected = {float(local.tm_year + 1900), float(local.tm_mon),
                                             float(local.tm_mday), float(local.tm_wday),
                                             float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec)};
        std::vector<float> got;
        for (unsigned int id : ids)
            got.push_back(oCaller.Number(id, {}));
        if (got == expected || attempt == 1) {
            EXPECT_EQ(got, expected);
            break;
        }
    }
}

// A host function that gives back what it was given, as many results as
// arguments, and keeps its argument count and arguments.
int gEchoCount = -1;
std::vector<Var> gEchoArguments;
char gEchoText[16] = "host text";

int EchoSystemClientCall(int count, Var const *arguments, Var *results)
{
    gEchoCount = count;
    gEchoArguments.assign(arguments, arguments + count);
    for (int i = 0; i < count; ++i)
        results[i] = arguments[i];
    if (count > 0 && arguments[0].IsString())
        results[0].SetStringValue(gEchoText);
    return count;
}

// Reports more results than there is room for.
int FloodSystemClientCall(int, Var const *, Var *results)
{
    for (int i = 0; i < 32; ++i)
        results[i].SetNumberValue(float(i));
    return 40;
}

KVRX::AIFunction const kSystemEchoCall = {"echo", EchoSystemClientCall, "", "", "", nullptr};
KVRX::AIFunction const kSystemFloodCall = {"flood", FloodSystemClientCall, "", "", "", nullptr};

// Every argument after the name reaches the function in its place and
// kind; every result comes back in its place and kind, a text in the
// caller's own copy.
TEST_F(NativeSystemPackage, ClientFunctionRecordsKeepTheirPlacesAndKinds)
{
    ASSERT_TRUE(pKernel->RegisterClientFunction(String("echo"), &kSystemEchoCall));
    ASSERT_TRUE(pKernel->RegisterClientFunction(String("flood"), &kSystemFloodCall));
    std::vector<Var> const passed = {S("first"), Var(2.5f), Var(true), HandleRecord(9), Var(), Var(false)};
    std::vector<Var> arguments{S("echo")};
    arguments.insert(arguments.end(), passed.begin(), passed.end());
    gEchoCount = -1;
    ASSERT_EQ(oCaller.Call(SystemId::callClientFunction, arguments), 6);
    EXPECT_EQ(gEchoCount, 6);
    ASSERT_EQ(gEchoArguments.size(), 6u);
    EXPECT_STREQ(gEchoArguments[0].GetStringValue(), "first");
    EXPECT_EQ(gEchoArguments[1].GetNumberValue(), 2.5f);
    EXPECT_TRUE(gEchoArguments[2].IsBoolean() && gEchoArguments[2].GetBooleanValue());
    EXPECT_EQ(HandleOf(gEchoArguments[3]), 9u);
    EXPECT_TRUE(gEchoArguments[4].IsNil());
    EXPECT_TRUE(gEchoArguments[5].IsBoolean() && !gEchoArguments[5].GetBooleanValue());

    Var const *results = oCaller.aResults;
    ASSERT_TRUE(results[0].IsString());
    EXPECT_STREQ(results[0].GetStringValue(), "host text");
    EXPECT_NE(results[0].GetStringValue(), gEchoText) << "a copy for the caller";
    EXPECT_EQ(results[1].GetNumberValue(), 2.5f);
    EXPECT_TRUE(results[2].IsBoolean() && results[2].GetBooleanValue());
    ASSERT_TRUE(results[3].IsHandle());
    EXPECT_EQ(HandleOf(results[3]), 9u);
    EXPECT_TRUE(results[4].IsNil());
    EXPECT_TRUE(results[5].IsBoolean() && !results[5].GetBooleanValue());

    // The name alone calls the function without arguments.
    EXPECT_EQ(oCaller.Call(SystemId::callClientFunction, {S("echo")}), 0);
    EXPECT_EQ(gEchoCount, 0);

    // A call without any record names the function "" and passes nothing.
    ASSERT_TRUE(pKernel->RegisterClientFunction(String(""), &kSystemEchoCall));
    gEchoCount = -1;
    Var none[1];
    EXPECT_EQ(oCaller.GetEngineCall()(SystemId::callClientFunction, 0, nullptr, none), 0);
    EXPECT_EQ(gEchoCount, 0);
    pKernel->UnregisterClientFunction(String(""));

    // At most 32 results come back.
    std::vector<Var> many(40);
    Var const flood[] = {S("flood")};
    EXPECT_EQ(oCaller.GetEngineCall()(SystemId::callClientFunction, 1, flood, many.data()), 32);
    EXPECT_EQ(many[31].GetNumberValue(), 31.0f);
    EXPECT_TRUE(many[32].IsNil());
    pKernel->UnregisterClientFunction(String("echo"));
    pKernel->UnregisterClientFunction(String("flood"));
}

// The antialiasing filter needs the OpenGL back end; the other answers
// read the device's flags whatever its back end (the Direct3D stand-ins
// here, every flag set by hand).
TEST_F(NativeSystemPackage, CapabilitiesPerDriver)
{
    struct DriverCase
    {
        bool bSkipGLProbe, bAllowDirect3D11;
        GFXDevice::Driver eDriver;
        bool bAntialiasing;
    } const drivers[] = {
        {false, false, GFXDevice::kDriverOpenGL, true},
        {true, false, GFXDevice::kDriverDirect3D9, false},
        {true, true, GFXDevice::kDriverDirect3D11, false},
    };
    GFXDevice *device = pKernel->GetGFXDevice();
    for (DriverCase const &d : drivers) {
        // The Direct3D stand-ins answer only for their own cases.
        bool const direct3D = d.eDriver != GFXDevice::kDriverOpenGL;
        Tovarin::Platform::D3D9::Reset();
        Tovarin::Platform::D3D11::Reset();
        Tovarin::Platform::D3D9::GetSettings().bInstalled = direct3D;
        Tovarin::Platform::D3D11::GetSettings().bInstalled = direct3D;
        Tovarin::Platform::D3D11::GetSettings().iCompilerVersion = 47;
        SCOPED_TRACE(int(d.eDriver));
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, d.bSkipGLProbe, false,
                                 d.bAllowDirect3D11, false));
        ASSERT_EQ(device->GetDriver(), d.eDriver);
        GFXDeviceCaps &caps = device->GetCaps();
        GFXDeviceCaps const saved = caps;
        caps.hardwareRendering = caps.vertexPrograms = caps.fragmentPrograms = 1;
        caps.framebufferObjects = caps.rectangleTextures = caps.npotTextures = 1;
        caps.shadowCompare = caps.depthTextures = caps.depthEffects = caps.occlusionQueries = 1;
        caps.anisotropicFiltering = caps.drawBuffers = 1;
        // The ambient occlusion (18) and colour grading (20) filters are
        // left out here.
        for (int capability : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19})
            EXPECT_EQ(oCaller.Flag(SystemId::getGPUCapability, {Var(float(capability))}),
                      capability != 14 || d.bAntialiasing)
                << "driver " << int(d.eDriver) << " capability " << capability;
        caps = saved;
        device->Shutdown();
    }
    Tovarin::Platform::D3D9::Reset();
    Tovarin::Platform::D3D11::Reset();
}

// The client type combines the kernel's mode with the client type the
// host gave it: the editor whatever the host says, embedded only at run
// time with the host's embedded type.
TEST(NativeSystemClientType, ModeAndHostTypeCombine)
{
    struct Case
    {
        Kernel::Mode eMode;
        Kernel::ClientType eHost;
        uint32_t iExpected;
    } const cases[] = {
        {Kernel::kModeAuthoring, Kernel::kClientTypeStandalone, 2},
        {Kernel::kModeAuthoring, Kernel::kClientTypeEmbedded, 2},
        {Kernel::kModeRuntime, Kernel::kClientTypeEmbedded, 1},
        {Kernel::kModeRuntime, Kernel::kClientTypeStandalone, 0},
        {Kernel::kModeRuntime, Kernel::ClientType(2), 0},
    };
    Kernel *kernel = Kernel::GetInstance();
    for (Case const &c : cases) {
        ASSERT_TRUE(kernel->Init(c.eMode));
        kernel->SetClientType(c.eHost);
        EXPECT_EQ(SystemOps::GetClientType(), c.iExpected) << int(c.eMode) << " " << int(c.eHost);
        kernel->SetClientType(Kernel::kClientTypeStandalone);
        kernel->Shutdown();
    }
}

// The wake lock follows the flag, a missing one is false; setting it gives
// no result.
TEST_F(NativeSystemPackage, WakeLockFollowsItsFlag)
{
    struct Case
    {
        std::vector<Var> aArguments;
        bool bLocked;
    } const cases[] = {{{Var(true)}, true}, {{Var(false)}, false}, {{Var(true)}, true}, {{}, false}};
    for (Case const &c : cases) {
        EXPECT_EQ(oCaller.Call(SystemId::setWakeLock, c.aArguments), 0);
        EXPECT_EQ(SystemUtils::GetWakeLock(), c.bLocked) << &c - cases;
    }
}

// The callbacks write their own nil: results start as numbers here. A text
// set on the clipboard comes back; setting gives no result.
TEST_F(NativeSystemPackage, ConfigNilsAndClipboardTexts)
{
    Var results[4];
    for (Var &result : results)
        result.SetNumberValue(99.0f);
    Var const name[] = {S("never set")};
    EXPECT_EQ(oCaller.GetEngineCall()(SystemId::getClientConfigString, 1, name, results), 1);
    EXPECT_TRUE(results[0].IsNil());
    EXPECT_EQ(results[1].GetNumberValue(), 99.0f);

    for (char const *text : {"first clip", "second clip"}) {
        EXPECT_EQ(oCaller.Call(SystemId::setClipboardText, {S(text), S("not this")}), 0);
        EXPECT_EQ(oCaller.Text(SystemId::getClipboardText, {}), text);
    }
}

} // namespace AINativeAPI_SystemTests
