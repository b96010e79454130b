// The native music package on a recording sound back end, and the native
// diffusion list of the current user, called through the test plug-in by
// API id.

#include "tests/scriptapi/RecordingAudioBackend.h"
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "devices/SNDDevice.h"
#include "devices/SNDMusic.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scene/Scene.h"
#include "scene/SceneSoundManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AINativeAPI_MicrophoneTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Backend = AudioTestSupport::RecordingAudioBackend;

namespace MusicId {
constexpr unsigned int play = 0x5FB0363Bu;
constexpr unsigned int stop = 0xB86FFE37u;
constexpr unsigned int setVolume = 0x0D13C7B9u;
constexpr unsigned int getPlaybackProgress = 0xD3540E59u;
constexpr unsigned int pause = 0x4D2418B3u;
constexpr unsigned int resume = 0xEC8812D9u;
} // namespace MusicId

namespace MicrophoneId {
constexpr unsigned int addUserToDiffusionList = 0xB5847290u;
constexpr unsigned int removeUserFromDiffusionList = 0xF38AA6D2u;
constexpr unsigned int isUserInDiffusionList = 0x2E20451Cu;
constexpr unsigned int emptyDiffusionList = 0x6B7D14EBu;
constexpr unsigned int getDiffusionListUserCount = 0xA5E4A776u;
constexpr unsigned int getDiffusionListUserIDAt = 0xFC952E9Du;
} // namespace MicrophoneId

// The fixture's scene with three referenced musics (0, 1, 2), its sound
// manager on the kernel's sound device, which plays through the recording
// back end.
class NativeMusic : public NativeObjectFixture
{
protected:
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        if (HasFatalFailure())
            return;
        pDevice = pKernel->GetSNDDevice();
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::Driver(1)));
        ASSERT_TRUE(pDevice->Init());
        pManager = pScene->GetSoundManager();
        ASSERT_NE(pManager, nullptr);
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(SNDMusic::Create(&aMusics[i]));
            ASSERT_TRUE(pManager->SetReferencedMusic(i, aMusics[i]));
        }
        oScene = H(pScene, AIStack::eHandleScene);
    }
    void TearDown() override
    {
        if (pScene != nullptr) {
            pScene->Release();
            pScene = nullptr;
        }
        for (SNDMusic *music : aMusics)
            if (music != nullptr)
                music->Release();
        if (pDevice != nullptr) {
            pDevice->Shutdown();
            pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        }
        NativeObjectFixture::TearDown();
    }

    void Frames(int count, float seconds)
    {
        for (int i = 0; i < count; ++i)
            pManager->RunOneFrame(seconds);
    }

    // Music 0 playing alone at full volume.
    void PlayFirstMusic()
    {
        Call(MusicId::setVolume, {oScene, Record(1.0f), Record(0.0f)});
        Call(MusicId::play, {oScene, Record(0.0f), Record(0.0f)});
        Frames(2, 0.1f);
        ASSERT_FLOAT_EQ(oBackend.VolumeOf(aMusics[0]), 1.0f);
    }

    Backend oBackend;
    SNDDevice *pDevice = nullptr;
    SceneSoundManager *pManager = nullptr;
    SNDMusic *aMusics[3] = {};
    Record oScene;
};

// The music of the index starts; the fourth argument is its start
// progress only when exactly four come.
TEST_F(NativeMusic, PlayStartsTheIndexedMusicAtItsProgressOnlyWithFourArguments)
{
    struct Case
    {
        std::vector<Record> aArguments;
        float fStart;
    } const cases[] = {
        {{Record(2.0f), Record(1.5f), Record(0.5f)}, 0.5f},
        {{Record(2.0f), Record(1.5f), Record(0.5f), Record(1.0f)}, 0.0f},
        {{Record(2.0f), Record(1.5f)}, 0.0f},
        {{Record(2.0f), Record(1.5f), Record(0.75f)}, 0.75f},
    };
    for (Case const &c : cases) {
        Call(MusicId::stop, {oScene, Record(0.0f)});
        Frames(2, 0.1f);
        aArguments = {oScene};
        aArguments.insert(aArguments.end(), c.aArguments.begin(), c.aArguments.end());
        EXPECT_EQ(pCall(MusicId::play, int(aArguments.size()), aArguments.data(), aResults), 0);
        Backend::Slot const *slot = oBackend.SlotOf(aMusics[2]);
        ASSERT_NE(slot, nullptr) << aArguments.size() << " arguments";
        EXPECT_FLOAT_EQ(slot->fStart, c.fStart) << aArguments.size() << " arguments";
        EXPECT_EQ(oBackend.SlotOf(aMusics[0]), nullptr);
        EXPECT_EQ(oBackend.SlotOf(aMusics[1]), nullptr);
    }
}

// Fades run linearly over the time each call gives: the cross-fade of
// play (2 s), the fade-out of stop (2 s) and the volume change (1 s). The
// first frame after a play starts the new music silent.
TEST_F(NativeMusic, FadeTimesAndVolumesReachTheManager)
{
    PlayFirstMusic();
    Call(MusicId::play, {oScene, Record(1.0f), Record(2.0f)});
    struct Step
    {
        float fFirst;
        float fSecond;
    };
    Step const crossFade[] = {{1.0f, 0.0f}, {0.75f, 0.25f}, {0.5f, 0.5f}};
    for (Step const &step : crossFade) {
        Frames(1, 0.5f);
        EXPECT_NEAR(oBackend.VolumeOf(aMusics[0]), step.fFirst, 1e-5f);
        EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), step.fSecond, 1e-5f);
    }
    Frames(4, 0.5f);
    EXPECT_EQ(pManager->GetCurrentMusic(), aMusics[1]);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), 1.0f, 1e-5f);

    // The volume moves from 1 to 0.5 over 1 s.
    Call(MusicId::setVolume, {oScene, Record(0.5f), Record(1.0f)});
    Frames(1, 0.25f);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), 0.875f, 1e-5f);
    Frames(3, 0.25f);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), 0.5f, 1e-5f);
    Call(MusicId::setVolume, {oScene, Record(1.0f), Record(0.0f)});
    Frames(1, 0.1f);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), 1.0f, 1e-5f);

    // Stop fades the music out over 2 s, then it is gone.
    Call(MusicId::stop, {oScene, Record(2.0f)});
    Step const fadeOut[] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {-1.0f, 0.0f}};
    for (Step const &step : fadeOut) {
        Frames(1, 1.0f);
        EXPECT_NEAR(oBackend.VolumeOf(aMusics[1]), step.fFirst, 1e-5f);
    }
    EXPECT_EQ(pManager->GetCurrentMusic(), nullptr);
}

TEST_F(NativeMusic, PauseResumeAndProgressOfThePlayingMusic)
{
    PlayFirstMusic();
    EXPECT_EQ(Call(MusicId::pause, {oScene, Record(10.0f)}), 0);
    EXPECT_TRUE(oBackend.SlotOf(aMusics[0])->bPaused);
    EXPECT_EQ(Call(MusicId::resume, {oScene, Record(10.0f)}), 0);
    EXPECT_FALSE(oBackend.SlotOf(aMusics[0])->bPaused);
    EXPECT_EQ(Call(MusicId::getPlaybackProgress, {oScene}), 1);
    EXPECT_EQ(N(0), Backend::kReportedProgress);
}

class NativeDiffusionList : public NativeObjectFixture
{
protected:
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        if (HasFatalFailure())
            return;
        pUser = pGame->CreatePlayer(pGame->GetDefaultPlayerID(), Game::kRuntimeObjectIDFlag,
                                    Game::kRuntimeObjectIDFlag);
        ASSERT_NE(pUser, nullptr);
        ASSERT_EQ(pGame->GetCurrentPlayer(), pUser);
    }

    // The list as the callbacks report it: the count, then each ID.
    std::vector<float> Listed()
    {
        std::vector<float> listed;
        EXPECT_EQ(Call(MicrophoneId::getDiffusionListUserCount, {}), 1);
        uint32_t const count = uint32_t(N(0));
        listed.push_back(N(0));
        for (uint32_t i = 0; i <= count; ++i) {
            // Results start as numbers, so that a nil shows it was written.
            aArguments = {Record(float(i))};
            for (Record &result : aResults)
                result.SetNumberValue(99.0f);
            EXPECT_EQ(pCall(MicrophoneId::getDiffusionListUserIDAt, 1, aArguments.data(), aResults), 1);
            if (i == count)
                EXPECT_TRUE(aResults[0].IsNil()) << "index " << i << " is the count";
            else
                listed.push_back(N(0));
        }
        return listed;
    }

    bool Flag(unsigned int id, float userID)
    {
        EXPECT_EQ(Call(id, {Record(userID)}), 1);
        return aResults[0].GetBooleanValue();
    }

    GamePlayer *pUser = nullptr;
};

// IDs are kept in the order they were added; removing one keeps the
// others' order and marks the list, removing an absent one does not.
TEST_F(NativeDiffusionList, UserIDsInInsertionOrder)
{
    pUser->SetSoundDiffusionListModified(false);
    for (float id : {300.0f, 7.0f, 65536.0f, 7.0f})
        EXPECT_TRUE(Flag(MicrophoneId::addUserToDiffusionList, id)) << id;
    EXPECT_TRUE(pUser->HasSoundDiffusionListBeenModified());
    EXPECT_EQ(Listed(), (std::vector<float>{3, 300, 7, 65536}));
    EXPECT_EQ(pUser->GetSoundDiffusionListUserIDAt(2), 65536u);

    struct Case
    {
        float fID;
        bool bIn;
    } const asked[] = {{300, true}, {7, true}, {65536, true}, {8, false}, {0, false}, {299, false}};
    for (Case const &c : asked)
        EXPECT_EQ(Flag(MicrophoneId::isUserInDiffusionList, c.fID), c.bIn) << c.fID;

    pUser->SetSoundDiffusionListModified(false);
    EXPECT_EQ(Call(MicrophoneId::removeUserFromDiffusionList, {Record(8.0f)}), 0);
    EXPECT_FALSE(pUser->HasSoundDiffusionListBeenModified());
    EXPECT_EQ(Call(MicrophoneId::removeUserFromDiffusionList, {Record(300.0f)}), 0);
    EXPECT_TRUE(pUser->HasSoundDiffusionListBeenModified());
    EXPECT_EQ(Listed(), (std::vector<float>{2, 7, 65536}));
    EXPECT_FALSE(Flag(MicrophoneId::isUserInDiffusionList, 300.0f));

    pUser->SetSoundDiffusionListModified(false);
    EXPECT_EQ(Call(MicrophoneId::emptyDiffusionList, {}), 0);
    EXPECT_TRUE(pUser->HasSoundDiffusionListBeenModified());
    EXPECT_EQ(Listed(), (std::vector<float>{0}));
}

// Without a current user there is no list: it counts 0, names no ID at 0,
// holds none and takes none. Results start as numbers 99, so that each
// answer shows it was written.
using NativeDiffusionListWithoutAUser = NativeObjectFixture;

TEST_F(NativeDiffusionListWithoutAUser, CountsNothingAndTakesNoID)
{
    ASSERT_EQ(pGame->GetCurrentPlayer(), nullptr);
    struct Case
    {
        unsigned int iID;
        float fArgument;
        char const *pAnswer;
    } const cases[] = {
        {MicrophoneId::getDiffusionListUserCount, 0.0f, "0"},
        {MicrophoneId::getDiffusionListUserIDAt, 0.0f, "nil"},
        {MicrophoneId::addUserToDiffusionList, 7.0f, "false"},
        {MicrophoneId::isUserInDiffusionList, 7.0f, "false"},
        {MicrophoneId::getDiffusionListUserCount, 0.0f, "0"},
    };
    for (Case const &c : cases) {
        aArguments = {Record(c.fArgument)};
        for (Record &result : aResults)
            result.SetNumberValue(99.0f);
        EXPECT_EQ(pCall(c.iID, 1, aArguments.data(), aResults), 1) << std::hex << c.iID;
        std::string answer = aResults[0].IsNil() ? "nil" : "?";
        if (aResults[0].IsNumber())
            answer = std::to_string(int(aResults[0].GetNumberValue()));
        else if (aResults[0].IsBoolean())
            answer = aResults[0].GetBooleanValue() ? "true" : "false";
        EXPECT_EQ(answer, c.pAnswer) << std::hex << c.iID;
    }
    for (unsigned int id : {MicrophoneId::removeUserFromDiffusionList, MicrophoneId::emptyDiffusionList})
        EXPECT_EQ(Call(id, {Record(7.0f)}), 0) << std::hex << id;
}

} // namespace AINativeAPI_MicrophoneTests
