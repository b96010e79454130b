/*
 * Runs scripts against the microphone package and compares what they record with the state of the
 * sound device, of the capture source and of the current player. The fixture puts a synthetic
 * capture source behind the device, so a test decides which samples arrive and when. Script calls
 * change the device, Capture feeds it, and a kernel callback gathers the cache files that a
 * finished recording produces. Spectrum levels come back through a table owned by the fixture,
 * which scripts reach with spectrum().
 */
#include "tests/scriptapi/lua/ObjectPackageFixture.h"

#include "devices/SNDDevice.h"
#include "kernel/GamePlayer.h"
#include "scriptapi/lua/AIScriptAPI_Microphone.h"
#include "tests/devices/CaptureTestSource.h"
#include "tests/devices/VoiceTestSupport.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AIScriptAPI_MicrophoneTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// The cache files the kernel was asked to create.
struct MicrophoneCacheFile
{
    std::string sName;
    std::string sContent;
};
// Lives at file scope because the kernel callback is a plain function with no fixture at hand. It
// outlasts a single test, so SetUp clears it before the callback is installed.
std::vector<MicrophoneCacheFile> gMicrophoneCacheFiles;

// Copies name and content, so the test can read them after the callback has returned. The explicit
// size matters: compressed audio contains zero bytes, and a conversion from a bare C string would
// stop at the first one.
bool RecordMicrophoneCacheFile(String const &name, Buffer const &content, void *)
{
    gMicrophoneCacheFiles.push_back(
        {name.GetBuffer(),
         std::string(reinterpret_cast<char const *>(content.GetData()), content.GetDataSize())});
    return true;
}

class MicrophonePackageTest : public ObjectPackageFixture
{
protected:
    // The base fixture comes first because the kernel, the Lua state and the objects are used
    // right after it. The audio backend is exchanged only between Shutdown and Init, and the
    // asserts keep a test from running on a device that did not start.
    void SetUp() override
    {
        ObjectPackageFixture::SetUp();
        // Lua calls SpectrumHandle as a free function without an object, so the running fixture
        // has to be reachable through a static pointer.
        gMicrophoneTest = this;
        SetPackage(AIScriptAPI_Microphone::GetPackage());
        lua_register(L, "spectrum", SpectrumHandle);
        AddObject();
        pDevice = pKernel->GetSNDDevice();
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oSource, SNDDevice::kDriverNULL));
        ASSERT_TRUE(pDevice->Init());
        gMicrophoneCacheFiles.clear();
        pKernel->SetCacheCreateFileCallback(RecordMicrophoneCacheFile, nullptr);
    }
    // Undoes SetUp before the base fixture goes. The source is a member of this fixture, so the
    // device is shut down and given a null backend while that member still exists.
    void TearDown() override
    {
        pKernel->SetCacheCreateFileCallback(nullptr, nullptr);
        pDevice->Shutdown();
        pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        gMicrophoneTest = nullptr;
        ObjectPackageFixture::TearDown();
    }

    // A handle on the test's script table.
    static int SpectrumHandle(lua_State *state)
    {
        // Pushes a handle to the fixture's own table, not a Lua table, so the C++ side can read
        // the levels directly after the script ends. The returned 1 tells Lua that one result is
        // on the stack.
        PushHandle(state, AIStack::eHandleTable, &gMicrophoneTest->oTable);
        return 1;
    }

    // Delivers the samples to the device as one block of 16-bit PCM bytes, as if the microphone
    // had just produced them.
    void Capture(std::vector<int16_t> const &samples)
    {
        oSource.Capture(pDevice, vantile::test::PCMBytes(samples));
    }

    static inline MicrophonePackageTest *gMicrophoneTest = nullptr;
    vantile::test::CaptureTestSource oSource;
    SNDDevice *pDevice = nullptr;
    // Nothing empties it during a test, so its count tells how many levels all calls so far have
    // added.
    AIVariable::Table oTable;
};

} // namespace

// The order of the names is part of the check, since functions are looked up by index. The count
// is asserted before the loop, so GetFunctionAt is not asked for an entry that is missing.
TEST_F(MicrophonePackageTest, PackageListsItsEntries)
{
    ScriptAPIPackage &package = AIScriptAPI_Microphone::GetPackage();
    char const *names[] = {"setRate",
                           "enable",
                           "getActivityLevel",
                           "enableSpectrumAnalyzer",
                           "setSpectrumWidth",
                           "getSpectrumWidth",
                           "getSpectrumLevels",
                           "setRecordingQuality",
                           "startRecordingAsMusic",
                           "stopRecording",
                           "startDiffusion",
                           "stopDiffusion",
                           "addUserToDiffusionList",
                           "removeUserFromDiffusionList",
                           "isUserInDiffusionList",
                           "emptyDiffusionList",
                           "getDiffusionListUserCount",
                           "getDiffusionListUserIDAt"};
    ASSERT_EQ(package.GetFunctionCount(), 18u);
    EXPECT_EQ(package.GetConstantCount(), 0u);
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(16), &package);
    for (uint32_t i = 0; i < 18; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, 0u);
    }
    // Entry 11 is stopDiffusion and entry 9 is stopRecording: two names for one function, so
    // either call ends whichever kind of recording is running.
    EXPECT_EQ(package.GetFunctionAt(11)->pFunction, package.GetFunctionAt(9)->pFunction);
}

// Each case gives one argument to both setters. Rates go down to the nearest supported one, with
// 5000 as the floor: 16000 gives 11025 and 7999 gives 5000, while -1 ends at the top, 44100.
// Widths go to the nearest power of two up to 256, and a tie goes down: 12 lies midway between 8
// and 16 and gives 8, 13 gives 16. Zero is the odd one and gives 2.
TEST_F(MicrophonePackageTest, RatesAndSpectrumWidthsTakeTheirSupportedValues)
{
    struct Case
    {
        char const *pArgument;
        char const *pRate;
        char const *pWidth;
    } const cases[] = {
        {"16000", "11025", "256"}, {"7999", "5000", "256"}, {"96000", "44100", "256"},
        {"-1", "44100", "256"},    {"8000", "8000", "256"}, {"22050", "22050", "256"},
        {"12", "5000", "8"},       {"13", "5000", "16"},    {"0", "5000", "2"},
        {"1", "5000", "1"},        {"1000", "5000", "256"}, {"3", "5000", "2"},
        {"5", "5000", "4"},        {"6", "5000", "4"},      {"7", "5000", "8"},
        {"24", "5000", "16"},      {"96", "5000", "64"},    {"128", "5000", "128"},
        {"192", "5000", "128"},    {"193", "5000", "256"},  {"255", "5000", "256"},
        {"256", "5000", "256"},    {"257", "5000", "256"},  {"2", "5000", "2"},
    };
    for (Case const &c : cases) {
        std::string const a = c.pArgument;
        EXPECT_EQ(RunForLine("microphone.setRate(" + a + ")\nmicrophone.setSpectrumWidth(" + a +
                             ")\nrecord(microphone.getSpectrumWidth())"),
                  c.pWidth)
            << a;
        // The package has no getter for the rate, so it is read from the device.
        EXPECT_EQ(pDevice->GetAudioCaptureFrequency(), uint32_t(std::stoul(c.pRate))) << a;
    }
    // A device that is not running keeps its rate and cannot capture.
    Run("microphone.setRate(44100)");
    pDevice->Shutdown();
    // On a running device 8000 is accepted as it is, as the table above shows, so a rate still at
    // 44100 proves that the call was ignored.
    EXPECT_EQ(RunForLine("microphone.setRate(8000)\nrecord(microphone.enable(true))"), "false");
    EXPECT_EQ(pDevice->GetAudioCaptureFrequency(), 44100u);
}

TEST_F(MicrophonePackageTest, ActivityAndSpectrumLevelsOfTheCapture)
{
    EXPECT_EQ(RunForLine("record(microphone.enable(true))"), "true");
    EXPECT_TRUE(oSource.bEnabled);
    // The level is the largest magnitude in the block over full scale, whatever its sign: 16384 /
    // 32768 = 0.5. The small positive samples around it make sure that neither the last nor the
    // highest signed value is taken.
    Capture({100, -16384, 300});
    EXPECT_EQ(RunForLine("record(microphone.getActivityLevel())"), "0.5");

    // No analyser yet, or no table: false, and the table is left alone.
    EXPECT_EQ(RunForLine("record(microphone.getSpectrumLevels(spectrum()))"), "false");
    EXPECT_EQ(oTable.GetCount(), 0u);
    // The arguments run from left to right, so the analyser is already on when the two reads
    // follow. They fail only because nil and an object handle are not tables.
    EXPECT_EQ(
        RunForLine("record(microphone.enableSpectrumAnalyzer(true), microphone.getSpectrumLevels(nil),\n"
                   "       microphone.getSpectrumLevels(obj(0)))"),
        "true false false");

    // 16 levels over the 512 bins of a 1024-sample block are groups of 31
    // bins; bin 500 is in the last group, level 15, which reads the tone's
    // amplitude over 255.
    Run("microphone.setSpectrumWidth(16)");
    // The frequency is chosen so that exactly 500 cycles fit into the 1024 samples. The tone then
    // falls on a single bin instead of spreading over its neighbours, which is why level 3 can be
    // expected near zero.
    Capture(vantile::test::Tone(500.0 * 11025.0 / 1024.0, 11025, 1024, 10000.0));
    EXPECT_EQ(RunForLine("record(microphone.getSpectrumLevels(spectrum()))"), "true");
    ASSERT_EQ(oTable.GetCount(), 16u);
    EXPECT_NEAR(oTable[15].GetNumberValue(), 10000.0 / 255.0, 0.5);
    EXPECT_LT(oTable[3].GetNumberValue(), 0.5f);
    // Levels are appended: a second call doubles the table.
    Run("microphone.getSpectrumLevels(spectrum())");
    ASSERT_EQ(oTable.GetCount(), 32u);
    // Index 31 is level 15 of the second batch, 16 + 15, and the same block is read again, so the
    // value is the same.
    EXPECT_NEAR(oTable[31].GetNumberValue(), 10000.0 / 255.0, 0.5);

    // With the analyser off even a valid table is refused, though the capture itself is still
    // enabled.
    EXPECT_EQ(
        RunForLine(
            "record(microphone.enableSpectrumAnalyzer(false), microphone.getSpectrumLevels(spectrum()))"),
        "true false");
    EXPECT_EQ(RunForLine("record(microphone.enable(false))"), "true");
    EXPECT_FALSE(oSource.bEnabled);
}

// A recording of a synthetic capture at 22050 Hz is stored, when it stops,
// as a cache file that vorbisfile decodes as one channel at that rate.
TEST_F(MicrophonePackageTest, RecordingToMusicWritesAVorbisCacheFile)
{
    Run("microphone.setRate(22050)\nmicrophone.setRecordingQuality(3)");
    // Quality is held to the range up to 1, so 3 becomes 1. Text that is no number counts as 0.
    EXPECT_EQ(pDevice->GetRecordingQuality(), 1.0f);
    Run("microphone.setRecordingQuality('abc')");
    EXPECT_EQ(pDevice->GetRecordingQuality(), 0.0f);
    Run("microphone.setRecordingQuality(0.4)");
    EXPECT_FLOAT_EQ(pDevice->GetRecordingQuality(), 0.4f);

    // The refusals come in two kinds. '../up' and the missing name are turned down without
    // starting anything, which is why 'take' can still succeed. 'again' and startDiffusion then
    // fail because a recording is already running.
    EXPECT_EQ(
        RunForLine("record(microphone.enable(true), microphone.startRecordingAsMusic('../up'),\n"
                   "       microphone.startRecordingAsMusic(), microphone.startRecordingAsMusic('take'),\n"
                   "       microphone.startRecordingAsMusic('again'), microphone.startDiffusion())"),
        "true false false true false false");
    // 11025 samples at 22050 Hz last half a second. They are fed in five blocks of 2205, a tenth
    // of a second each, so the encoder has to join several deliveries into one stream.
    std::vector<int16_t> const tone = vantile::test::Tone(440.0, 22050, 11025, 6000.0);
    for (size_t at = 0; at < tone.size(); at += 2205)
        Capture(std::vector<int16_t>(tone.begin() + long(at),
                                     tone.begin() + long(std::min(at + 2205, tone.size()))));
    // stopDiffusion is stopRecording: the music is written.
    Run("microphone.stopDiffusion()");
    EXPECT_FALSE(pDevice->IsRecording());
    ASSERT_EQ(gMicrophoneCacheFiles.size(), 1u);
    // Only the last part of the path is compared, as the directory is the kernel's choice. The
    // file has the engine's own extension although its content is an Ogg Vorbis stream.
    EXPECT_EQ(std::filesystem::path(gMicrophoneCacheFiles[0].sName).filename(), "take.mus");

    // The process id keeps test processes running side by side from writing the same file.
    std::string const path =
        (std::filesystem::temp_directory_path() / ("vantile_mic_" + std::to_string(getpid()) + ".ogg"))
            .string();
    // The stream is a temporary, destroyed at the end of this statement, so the data is flushed
    // and the file closed before ov_fopen reads it.
    std::ofstream(path, std::ios::binary) << gMicrophoneCacheFiles[0].sContent;
    OggVorbis_File file;
    ASSERT_EQ(ov_fopen(path.c_str(), &file), 0);
    vorbis_info const *info = ov_info(&file, -1);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->rate, 22050);
    // The decoded length equals the samples fed in, 11025, so stopping neither drops the last
    // block nor leaves padding behind.
    EXPECT_EQ(ov_pcm_total(&file, -1), ogg_int64_t(tone.size()));
    // Also closes the file that ov_fopen opened, so it comes before the removal.
    ov_clear(&file);
    std::remove(path.c_str());

    // A diffusion starts once nothing records, and enable(false) ends it.
    EXPECT_EQ(RunForLine("record(microphone.startDiffusion())"), "true");
    EXPECT_TRUE(pDevice->IsRecordingForStream());
    Run("microphone.enable(false)");
    EXPECT_FALSE(pDevice->IsRecording());
    Run("microphone.stopRecording()");
    // Still the one file from 'take': a recording for the stream leaves no cache file, and
    // stopping when nothing records adds none.
    EXPECT_EQ(gMicrophoneCacheFiles.size(), 1u);
}

TEST_F(MicrophonePackageTest, DiffusionListOfTheCurrentUser)
{
    // Creating a player under the default player ID makes it the current one, and that is the user
    // whose list the script functions edit. The assert on GetCurrentPlayer below guards this
    // condition.
    GamePlayer *user = pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                           Game::kRuntimeObjectIDFlag);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(pGame->GetCurrentPlayer(), user);
    // Cleared so that the flag read after the script can only have been set by the script.
    user->SetSoundDiffusionListModified(false);
    // Adding 7 twice reports true both times but stores it once, so the count is 1. Index 1 equals
    // the count and is already out of range, like -1, and both give nil.
    EXPECT_EQ(
        RunForLine("record(microphone.addUserToDiffusionList(7), microphone.addUserToDiffusionList(7),\n"
                   "       microphone.getDiffusionListUserCount(), microphone.getDiffusionListUserIDAt(0),\n"
                   "       microphone.getDiffusionListUserIDAt(1), microphone.getDiffusionListUserIDAt(-1))"),
        "true true 1 7 nil nil");
    EXPECT_TRUE(user->HasSoundDiffusionListBeenModified());
    // From 7, 9, 11 the first is removed. The others keep their order and move down, so index 0 is
    // now 9.
    EXPECT_EQ(
        RunForLine("microphone.addUserToDiffusionList(9)\nmicrophone.addUserToDiffusionList(11)\n"
                   "microphone.removeUserFromDiffusionList(7)\n"
                   "record(microphone.getDiffusionListUserCount(), microphone.getDiffusionListUserIDAt(0),\n"
                   "       microphone.getDiffusionListUserIDAt(1), microphone.isUserInDiffusionList(7),\n"
                   "       microphone.isUserInDiffusionList(11))"),
        "2 9 11 false true");
    user->SetSoundDiffusionListModified(false);
    Run("microphone.emptyDiffusionList()");
    EXPECT_TRUE(user->HasSoundDiffusionListBeenModified());
    user->SetSoundDiffusionListModified(false);
    // Emptying an empty list and removing an absent user change nothing, so the modified flag has
    // to stay clear.
    Run("microphone.emptyDiffusionList()\nmicrophone.removeUserFromDiffusionList(9)");
    EXPECT_FALSE(user->HasSoundDiffusionListBeenModified());
    EXPECT_EQ(user->GetSoundDiffusionListUserCount(), 0u);

    // Without a current user: the neutral answers, and nothing changes.
    Run("microphone.addUserToDiffusionList(5)");
    // Takes away the current user while the player object itself lives on, so its list can be
    // compared afterwards. User 5 is in that list, yet the script is told false.
    pKernel->SetCurrentGame(nullptr);
    EXPECT_EQ(
        RunForLine("microphone.addUserToDiffusionList(6)\nmicrophone.emptyDiffusionList()\n"
                   "record(microphone.addUserToDiffusionList(6), microphone.isUserInDiffusionList(5),\n"
                   "       microphone.getDiffusionListUserCount(), microphone.getDiffusionListUserIDAt(0))"),
        "false false 0 nil");
    // The game is put back before the checks and before TearDown, which then finds the kernel as
    // SetUp left it.
    pKernel->SetCurrentGame(pGame);
    // The one entry is user 5: neither the emptying nor the adding of 6 reached the list.
    EXPECT_EQ(user->GetSoundDiffusionListUserCount(), 1u);
    EXPECT_FALSE(user->IsUserInSoundDiffusionList(6));
}

} // namespace AIScriptAPI_MicrophoneTests
