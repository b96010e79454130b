// Voice chat between two player programs over 127.0.0.1: this test starts
// a second copy of its own executable as the server, whose sound device
// plays through OpenAL Soft's wave-file output, and plays the client
// itself, capturing a tone from a synthetic source. What the server heard
// is read back from its mix.

#include "NetTestSupport.h"
#include "ServerProcessFixture.h"

#include "client/ClientGameSession.h"
#include "client/network/ClientNetLink.h"
#include "devices/OpenALTestOutput.h"
#include "devices/SNDDevice.h"
#include "foundation/Crc32.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace QMBINVoiceTests {

using namespace Tovarin::ClientCore;
using namespace Tovarin::EngineCore;
namespace fs = std::filesystem;

namespace {

constexpr char const *kRoleVariable = "VANTILE_QMBIN_VOICE_ROLE";
constexpr char const *kPortVariable = "VANTILE_QMBIN_VOICE_PORT";
constexpr char const *kFolderVariable = "VANTILE_QMBIN_VOICE_FOLDER";
constexpr int kCaptureRate = 11025;
constexpr double kToneHz = 1000.0;

bool IsVoiceServer()
{
    char const *role = getenv(kRoleVariable);
    return role != nullptr && std::string(role) == "server";
}

// Only the server's program plays through the wave driver; OpenAL Soft
// reads its configuration at its first use, so it is set before main.
[[maybe_unused]] bool const gServerWaveOutput =
    IsVoiceServer() && (vantile::test::OpenALWaveOutput::Get(), true);

// One player program: kernel with its sound device, an empty game, the
// network link and the game session, stepped as the player's frame does.
class VoiceProgram
{
    std::unique_ptr<ClientGameSession> pSession = std::make_unique<ClientGameSession>();
    std::unique_ptr<ClientNetLink> pLink = std::make_unique<ClientNetLink>();

public:
    VoiceProgram(fs::path const &workPath, SNDDevice::Driver driver)
    {
        pKernel = Kernel::GetInstance();
        EXPECT_TRUE(pKernel->Init(Kernel::kModeRuntime));
        pKernel->SetWorkPath(String((workPath.string() + "/").c_str()));
        Crc32::Init();
        pSound = pKernel->GetSNDDevice();
        pSound->SetDriver(driver);
        EXPECT_TRUE(pSound->Init());
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        EXPECT_NE(pGame, nullptr);
        pGame->SetName(String("Chat"));
        oLink.Init(pKernel, &oSession);
        oSession.SetLink(&oLink);
        oSession.SetGame(pGame, String());
    }

    ~VoiceProgram()
    {
        oSession.SetGame(nullptr, String());
        pLink.reset();
        pSession.reset();
        pGame->Stop();
        pGame->Release();
        pKernel->SetWorkPath(String());
        pKernel->Shutdown();
    }

    void Frame()
    {
        oLink.RunOneFrame();
        oSession.RunOneFrame();
        pGame->RunOneFrame();
    }

    bool RunUntil(std::function<bool()> const &done) { return NetTest::RunFramesUntil(*this, done); }

    GamePlayer *User() const { return pGame->GetCurrentPlayer(); }

    Kernel *pKernel = nullptr;
    SNDDevice *pSound = nullptr;
    Game *pGame = nullptr;
    ClientGameSession &oSession = *pSession;
    ClientNetLink &oLink = *pLink;
};

// The server's side: it plays whatever voice reaches its user until the
// client is done, closes its device and says what its mix holds.
void RunServer(uint16_t port, fs::path const &folder)
{
    std::ofstream report(folder / "server.txt");
    auto say = [&](std::string const &line) { report << line << "\n" << std::flush; };
    {
        VoiceProgram server(folder / "server", SNDDevice::kDriverOpenAL);
        say(std::string("driver ") +
            (server.pSound->GetDriver() == SNDDevice::kDriverOpenAL ? "openal" : "other"));
        server.pKernel->NetworkCreateHost(port);
        if (!server.RunUntil([&] { return server.oLink.GetSessionStatus() == 2; }))
            say("no session");
        say("ready user " + std::to_string(server.User()->GetID()));
        server.RunUntil([&] { return NetTest::IsServerDone(folder); });
    }
    vantile::test::WaveSamples const mix =
        vantile::test::ReadWave(vantile::test::OpenALWaveOutput::Get().MixPath());
    size_t const start = vantile::test::FirstLoud(mix.samples, 0.02);
    size_t const count = size_t(mix.rate) / 2;
    if (mix.rate == 0 || start + count > mix.samples.size()) {
        say("heard nothing");
    } else {
        double const tone = vantile::test::Magnitude(mix.samples, start, count, kToneHz, mix.rate);
        double const other = std::max(vantile::test::Magnitude(mix.samples, start, count, 700.0, mix.rate),
                                      vantile::test::Magnitude(mix.samples, start, count, 1300.0, mix.rate));
        say(tone > 0.02 && tone > 5.0 * other ? "heard the tone" : "heard something else");
    }
    say("end");
}

class QMBINVoice : public NetTest::ServerProcessFixture<VoiceProgram>
{
protected:
    QMBINVoice() : ServerProcessFixture("vantile_voice", kRoleVariable, kPortVariable, kFolderVariable) {}
};

} // namespace

TEST_F(QMBINVoice, OnePlayersCapturedVoicePlaysOnTheOthersSoundDevice)
{
    uint16_t serverPort = 0;
    fs::path serverFolder;
    if (IsServerRole(serverPort, serverFolder)) {
        RunServer(serverPort, serverFolder);
        return;
    }
    uint16_t const port = NetTest::UnusedLoopbackPort();
    StartServer(port);
    ASSERT_TRUE(ServerSaid("driver openal"));
    ASSERT_TRUE(ServerSaid("ready user 6"));

    VoiceProgram client(oFolder / "client", SNDDevice::kDriverNULL);
    Kernel::NetworkInfos *infos = client.pKernel->GetNetworkInfos();
    ASSERT_NE(infos, nullptr);
    NetTest::ChooseLoopbackServer(infos, port);
    ASSERT_TRUE(
        client.RunUntil([&] { return infos->iCurrentSessionStatus == 2 && client.User()->GetID() == 7; }));

    // The client's user speaks to the server's user: a 1 kHz tone captured
    // at the pace of real time for two seconds.
    ASSERT_TRUE(client.User()->AddUserToSoundDiffusionList(6));
    ASSERT_TRUE(client.pSound->StartRecordingAsStream());
    auto const begin = std::chrono::steady_clock::now();
    size_t captured = 0;
    for (;;) {
        double const elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (elapsed > 2.0)
            break;
        size_t const due = size_t(elapsed * kCaptureRate);
        if (due > captured) {
            std::string block;
            for (size_t i = captured; i < due; ++i) {
                int16_t const s =
                    int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * kToneHz * double(i) / kCaptureRate)));
                block.push_back(char(uint16_t(s) & 0xFF));
                block.push_back(char(uint16_t(s) >> 8));
            }
            client.pSound->ProcessCapturedBlock(unsigned(block.size()), block.data());
            captured = due;
        }
        client.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client.pSound->StopRecording();
    TellServerDone();
    EXPECT_TRUE(ServerSaid("heard the tone", &client));
}

}  // namespace QMBINVoiceTests
