#include "kernel/KernelTestSupport.h"

#include "devices/SNDDevice.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "devices/SNDMusic.h"
#include "files/File.h"
#include "files/FileTestSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/LogCategory.h"
#include "scene/SceneSoundManager.h"

#include <map>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// An audio back end that keeps what each channel slot was told: the music
// it plays, its volume and whether it still sounds.
class RecordingAudioBackend : public AudioBackend_NULL
{
public:
    struct Channel
    {
        SNDMusic *music = nullptr;
        float volume = 0.0f;
        bool playing = false;
        bool paused = false;
    };

    explicit RecordingAudioBackend(uint32_t musicChannels) : iMusicChannels(musicChannels) {}

    bool Init(SNDDevice *device) override
    {
        device->GetDriverCaps().iMusicChannelCount = iMusicChannels;
        return true;
    }
    int PlayMusic(SNDMusic *music, float volume, bool, float, float) override
    {
        for (int slot = 0; slot < 8; ++slot)
            if (!aChannels[slot].playing) {
                aChannels[slot] = {music, volume, true, false};
                return slot;
            }
        return -1;
    }
    bool IsChannelPlaying(int slot) override { return aChannels[slot].playing; }
    bool IsChannelPaused(int slot) override { return aChannels[slot].paused; }
    float GetChannelPlaybackProgress(int) override { return fProgress; }
    bool PauseChannel(int slot, bool pause) override
    {
        aChannels[slot].paused = pause;
        return true;
    }
    bool StopChannel(int slot) override
    {
        aChannels[slot].playing = false;
        return true;
    }
    void SetChannelVolume(int slot, float volume) override { aChannels[slot].volume = volume; }
    bool SetGlobalReverbPropertiesByPreset(SNDDevice::ReverbPreset) override
    {
        ++iPresetCalls;
        return true;
    }
    void SetGlobalReverbLevel(float level) override { fReverbLevel = level; }

    // The volume of the slot playing the music, or -1 when none does.
    float VolumeOf(SNDMusic const *music) const
    {
        for (Channel const &channel : aChannels)
            if (channel.playing && channel.music == music)
                return channel.volume;
        return -1.0f;
    }

    Channel aChannels[8];
    uint32_t iMusicChannels;
    int iPresetCalls = 0;
    float fProgress = 0.0f;
    float fReverbLevel = 0.0f;
};

class SceneSoundManagerTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        pDevice = kernel->GetSNDDevice();
        for (SNDMusic *&music : aMusics)
            ASSERT_TRUE(SNDMusic::Create(&music));
    }

    void TearDown() override
    {
        delete pManager;
        for (SNDMusic *music : aMusics) {
            EXPECT_EQ(music->GetRefCount(), 1u);
            music->Release();
        }
        pDevice->Shutdown();
        pDevice->UseAudioBackend(nullptr, SNDDevice::kDriverNone);
        KernelFixture::TearDown();
    }

    // A manager over an open device whose back end has that many music
    // channels; musics A, B, C are referenced as 0, 1, 2.
    void Open(uint32_t musicChannels, uint32_t driver = 1)
    {
        oBackend.iMusicChannels = musicChannels;
        pDevice->Shutdown();
        ASSERT_TRUE(pDevice->UseAudioBackend(&oBackend, SNDDevice::Driver(driver)));
        ASSERT_TRUE(pDevice->Init());
        pManager = new SceneSoundManager;
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(pManager->SetReferencedMusic(i, aMusics[i]));
    }

    SNDDevice *pDevice = nullptr;
    RecordingAudioBackend oBackend{2};
    SceneSoundManager *pManager = nullptr;
    SNDMusic *aMusics[3] = {};
};

struct SceneSoundStep
{
    float a;
    float b;
};

// With two music channels: the first music fades in over the volume's half
// second, then a one-second crossfade hands over linearly to the second,
// which is alone once the crossfade time has passed.
TEST_F(SceneSoundManagerTest, ACrossfadeMovesTheVolumeLinearlyFromOneMusicToTheNext)
{
    Open(2);
    SNDMusic *a = aMusics[0];
    SNDMusic *b = aMusics[1];
    pManager->SetNextMusic(0, 0.0f, 0.0f);
    EXPECT_EQ(oBackend.VolumeOf(a), 0.0f);
    std::vector<float> fadeIn;
    for (int frame = 0; frame < 6; ++frame) {
        pManager->RunOneFrame(0.1f);
        fadeIn.push_back(oBackend.VolumeOf(a));
    }
    // The first frame finishes the zero-length crossfade; the volume then
    // rises by 0.2 a frame and stays at 1.
    std::vector<float> const expectedFadeIn = {0.0f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (size_t i = 0; i < fadeIn.size(); ++i)
        EXPECT_NEAR(fadeIn[i], expectedFadeIn[i], 1e-5f) << i;
    EXPECT_NEAR(pManager->GetMusicVolume(), 1.0f, 1e-6f);

    pManager->SetNextMusic(1, 1.0f, 0.0f);
    EXPECT_EQ(pManager->GetCurrentMusic(), b);
    EXPECT_EQ(oBackend.VolumeOf(b), 0.0f);
    // Asking again for the music under way changes nothing.
    pManager->SetNextMusic(1, 5.0f, 0.0f);
    // The crossfade's last frame stops the old music and leaves the new
    // one where the curve had it; the next frame gives it the full volume.
    SceneSoundStep const expected[] = {{1.0f, 0.0f},   {0.75f, 0.25f}, {0.5f, 0.5f},
                                       {0.25f, 0.75f}, {-1.0f, 0.75f}, {-1.0f, 1.0f}};
    for (SceneSoundStep const &step : expected) {
        pManager->RunOneFrame(0.25f);
        EXPECT_NEAR(oBackend.VolumeOf(a), step.a, 1e-5f);
        EXPECT_NEAR(oBackend.VolumeOf(b), step.b, 1e-5f);
    }

    // An absent number fades to silence and then stops everything.
    pManager->SetNextMusic(SceneSoundManager::kNoMusicID, 0.5f, 0.0f);
    for (int frame = 0; frame < 3; ++frame)
        pManager->RunOneFrame(0.25f);
    EXPECT_EQ(oBackend.VolumeOf(b), -1.0f);
    EXPECT_EQ(pManager->GetCurrentMusic(), nullptr);
    EXPECT_EQ(pManager->GetCurrentChannel(), -1);
}

// With one music channel the next music starts, at the music volume, only
// once the crossfade time has passed and the old one has stopped.
TEST_F(SceneSoundManagerTest, OneMusicChannelSwitchesAtTheEndOfTheCrossfade)
{
    Open(1);
    SNDMusic *a = aMusics[0];
    SNDMusic *b = aMusics[1];
    pManager->SetMusicVolume(0.8f, 0.0f);
    pManager->SetNextMusic(0, 0.0f, 0.0f);
    pManager->RunOneFrame(0.1f);
    EXPECT_NEAR(oBackend.VolumeOf(a), 0.8f, 1e-6f);
    pManager->SetNextMusic(1, 0.5f, 0.0f);
    SceneSoundStep const expected[] = {{0.8f, -1.0f}, {0.4f, -1.0f}, {-1.0f, 0.8f}};
    for (SceneSoundStep const &step : expected) {
        pManager->RunOneFrame(0.25f);
        EXPECT_NEAR(oBackend.VolumeOf(a), step.a, 1e-5f);
        EXPECT_NEAR(oBackend.VolumeOf(b), step.b, 1e-5f);
    }
}

TEST_F(SceneSoundManagerTest, VolumeJumpsWithoutFadeTimeAndReverbReachesTheDevice)
{
    Open(2);
    pManager->SetNextMusic(2, 0.0f, 0.0f);
    pManager->SetMusicVolume(0.2f, 0.0f);
    pManager->SetSoundReverbLevel(0.6f);
    pManager->RunOneFrame(0.01f);
    pManager->RunOneFrame(0.01f);
    EXPECT_NEAR(oBackend.VolumeOf(aMusics[2]), 0.2f, 1e-6f);
    EXPECT_EQ(oBackend.fReverbLevel, 0.6f);
    // The stored preset is accepted without asking the device again.
    EXPECT_TRUE(pManager->SetSoundReverbPreset(0));
    EXPECT_EQ(oBackend.iPresetCalls, 0);
    EXPECT_TRUE(pManager->SetSoundReverbPreset(4));
    EXPECT_EQ(oBackend.iPresetCalls, 1);
    pDevice->Suspend(true);
    pDevice->Shutdown();
    EXPECT_FALSE(pManager->SetSoundReverbPreset(5));
    EXPECT_EQ(pManager->GetSoundReverbPreset(), 4u);
}

// Back ends that report progress are asked for it (at most 1); with the
// others the music's own cursor counts, which is 0 for a music of no length.
TEST_F(SceneSoundManagerTest, ProgressComesFromTheBackEndsThatReportItAndPauseReachesTheSoundingChannel)
{
    struct Case
    {
        uint32_t driver;
        float reported;
        float progress;
    };
    Case const cases[] = {{1, 0.25f, 0.25f}, {1, 1.5f, 1.0f}, {1, -0.5f, 0.0f}, {13, 0.25f, 0.0f}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.driver);
        delete pManager;
        Open(2, c.driver);
        oBackend.fProgress = c.reported;
        EXPECT_EQ(pManager->GetCurrentMusicPlaybackProgress(), 0.0f);
        pManager->SetNextMusic(0, 0.0f, 0.0f);
        pManager->RunOneFrame(0.1f);
        EXPECT_EQ(pManager->GetCurrentMusicPlaybackProgress(), c.progress);
        pManager->SetMusicPaused(true, 0.0f);
        EXPECT_TRUE(oBackend.aChannels[pManager->GetCurrentChannel() & 0xFF].paused);
        pManager->Reinit();
        EXPECT_EQ(oBackend.VolumeOf(aMusics[0]), -1.0f);
    }
}

TEST_F(SceneSoundManagerTest, ReferencedMusicsAreRenumberedByPosition)
{
    Open(2);
    pManager->RemoveAllReferencedMusics();
    ASSERT_TRUE(pManager->SetReferencedMusic(0, aMusics[0]));
    ASSERT_TRUE(pManager->SetReferencedMusic(2, aMusics[1]));
    ASSERT_TRUE(pManager->SetReferencedMusic(5, aMusics[2]));
    EXPECT_EQ(pManager->GetReferencedMusicIDAt(10), 0xFFFFFFFFu);
    EXPECT_EQ(aMusics[1]->GetRefCount(), 2u);

    SceneSoundManager copy;
    ASSERT_TRUE(copy.Copy(pManager));
    pManager->RemoveReferencedMusicHoles();
    for (SceneSoundManager const *manager :
         {static_cast<SceneSoundManager const *>(pManager), static_cast<SceneSoundManager const *>(&copy)})
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(manager->GetReferencedMusicIDAt(i), i);
            EXPECT_EQ(manager->GetReferencedMusicAt(i), aMusics[i]);
        }
    // Replacing an entry moves the reference; the same music changes
    // nothing.
    ASSERT_TRUE(pManager->SetReferencedMusic(1, aMusics[0]));
    ASSERT_TRUE(pManager->SetReferencedMusic(1, aMusics[0]));
    EXPECT_EQ(aMusics[0]->GetRefCount(), 4u);
    EXPECT_EQ(aMusics[1]->GetRefCount(), 2u);
    EXPECT_TRUE(pManager->RemoveReferencedMusicAt(1));
    EXPECT_FALSE(pManager->RemoveReferencedMusic(1));
    EXPECT_EQ(pManager->GetReferencedMusicCount(), 2u);
}

// The sound section names the musics in table order; reading it numbers
// them by position, and a name that cannot be loaded leaves its position
// empty.
TEST_F(SceneSoundManagerTest, TheSoundSectionNumbersMusicsByPosition)
{
    // Musics load only onto an open sound device; one that streams them
    // from memory needs their files.
    Open(2);
    pDevice->GetDriverCaps().bMusicsFromMemory = true;
    FileTestSupport::TempFolder folder;
    std::string const header("\3\0\0\0NcP\0", 8);
    for (char const *name : {"Song0", "Song2", "Song5"})
        folder.Put(std::string("work/Resources/Musics/") + name + ".mus", header);
    kernel->SetWorkPath(String((folder.Path() + "/work/").c_str()));
    ResourceFactory *factory = kernel->GetResourceFactory();
    SceneSoundManager written;
    uint32_t const ids[] = {0, 2, 5};
    SNDMusic *loaded[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        std::string const name = "Song" + std::to_string(ids[i]);
        loaded[i] = static_cast<SNDMusic *>(factory->GetResource(Resource::kTypeMusic, String(name.c_str())));
        ASSERT_NE(loaded[i], nullptr) << name;
        ASSERT_TRUE(written.SetReferencedMusic(ids[i], loaded[i]));
    }
    std::string const path = folder / "sound.bin";
    File out;
    ASSERT_TRUE(out.OpenForSave(path.c_str(), true));
    ASSERT_TRUE(written.Save(out));
    ASSERT_TRUE(out.Close());
    std::string const bytes = FileTestSupport::ReadAll(path);
    std::string const expected = std::string("\1\3\0\0\0", 5) + std::string("\5\0\0\0Song0", 9) +
                                 std::string("\5\0\0\0Song2", 9) + std::string("\5\0\0\0Song5", 9);
    EXPECT_EQ(bytes, expected);

    SceneSoundManager read;
    File in;
    ASSERT_TRUE(in.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(read.Load(in));
    ASSERT_EQ(read.GetReferencedMusicCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.GetReferencedMusicIDAt(i), i);
        EXPECT_EQ(read.GetReferencedMusicAt(i), loaded[i]);
    }

    // An empty name and a missing music leave their positions empty.
    folder.Put("gaps.bin", std::string("\1\3\0\0\0", 5) + std::string("\0\0\0\0", 4) +
                               std::string("\4\0\0\0Gone", 8) + std::string("\5\0\0\0Song5", 9));
    SceneSoundManager gaps;
    File holes;
    ASSERT_TRUE(holes.OpenForLoad((folder / "gaps.bin").c_str(), true));
    ASSERT_TRUE(gaps.Load(holes));
    ASSERT_EQ(gaps.GetReferencedMusicCount(), 1u);
    EXPECT_EQ(gaps.GetReferencedMusicIDAt(0), 2u);
    EXPECT_EQ(CountLines('W', LogCategory::kLoadSave, "Could not load resource 'Gone'"), 1);

    written.RemoveAllReferencedMusics();
    read.RemoveAllReferencedMusics();
    gaps.RemoveAllReferencedMusics();
    for (SNDMusic *music : loaded)
        music->Release();
    kernel->SetWorkPath(String());
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
