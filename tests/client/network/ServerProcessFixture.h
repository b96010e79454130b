// Tests of two player programs over 127.0.0.1: the test starts a second
// copy of its own executable as the server, runs the same test there in the
// server's role, and reads what the server writes to its report, one line
// per event. The server ends when the client (or the fixture's tear-down)
// tells it the test is done.
#pragma once

#include "foundation/Crc32.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace NetTest {

// How long a program waits for the other one.
inline constexpr double kPatienceSeconds = 20.0;

// Steps a program frame by frame until the condition holds; false after
// the patience runs out.
template <class Program> bool RunFramesUntil(Program &program, std::function<bool()> const &done)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatienceSeconds);
    while (std::chrono::steady_clock::now() < end) {
        program.Frame();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// What a script does to join a server on 127.0.0.1: choose it and its
// "Default" session in the kernel's record; the link connects and joins.
inline void ChooseLoopbackServer(Tovarin::EngineCore::Kernel::NetworkInfos *infos, uint16_t port)
{
    using namespace Tovarin::EngineCore;
    String const address(("127.0.0.1:" + std::to_string(port)).c_str());
    uint32_t const serverKey = Crc32::Compute(address.GetBuffer(), 0);
    uint32_t const sessionKey = Crc32::Compute("Default", 0);
    ASSERT_TRUE(infos->hServers.AddEmpty(serverKey));
    infos->hServers.Get(serverKey)->sName = address;
    ASSERT_TRUE(infos->hServers.Get(serverKey)->hSessions.AddEmpty(sessionKey));
    infos->hServers.Get(serverKey)->hSessions.Get(sessionKey)->sName = String("Default");
    infos->iCurrentServerID = serverKey;
    infos->iCurrentServerStatus = 1;
    infos->iCurrentSessionID = sessionKey;
    infos->iCurrentSessionStatus = 1;
}

// Whether the client told the server in `folder` that the test is done.
inline bool IsServerDone(std::filesystem::path const &folder)
{
    return std::filesystem::exists(folder / "done");
}

// `Program` is the test's player program: the fixture steps it with Frame()
// while it waits for the server.
template <class Program> class ServerProcessFixture : public ::testing::Test
{
protected:
    // The names of the environment variables that carry the role, the port
    // and the shared folder to the server's copy.
    ServerProcessFixture(char const *name, char const *roleVariable, char const *portVariable,
                         char const *folderVariable)
        : sName(name), sRoleVariable(roleVariable), sPortVariable(portVariable),
          sFolderVariable(folderVariable)
    {
    }

    void SetUp() override
    {
        oFolder = std::filesystem::temp_directory_path() / (sName + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(oFolder);
        std::filesystem::create_directories(oFolder / "client");
        std::filesystem::create_directories(oFolder / "server");
    }

    void TearDown() override
    {
        if (iServer > 0) {
            TellServerDone();
            int status = 0;
            auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (waitpid(iServer, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (waitpid(iServer, &status, WNOHANG) == 0) {
                kill(iServer, SIGKILL);
                waitpid(iServer, &status, 0);
            }
        }
        std::filesystem::remove_all(oFolder);
    }

    // In the server's copy: its port and folder; false in the client's.
    bool IsServerRole(uint16_t &port, std::filesystem::path &folder) const
    {
        char const *role = getenv(sRoleVariable.c_str());
        if (role == nullptr || std::string(role) != "server")
            return false;
        port = uint16_t(atoi(getenv(sPortVariable.c_str())));
        folder = getenv(sFolderVariable.c_str());
        return true;
    }

    // Starts this executable again as the server of the same test.
    void StartServer(uint16_t port)
    {
        std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string const filter =
            std::string("--gtest_filter=") +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string const portText = std::to_string(port);
        iServer = fork();
        ASSERT_GE(iServer, 0);
        if (iServer == 0) {
            setenv(sRoleVariable.c_str(), "server", 1);
            setenv(sPortVariable.c_str(), portText.c_str(), 1);
            setenv(sFolderVariable.c_str(), oFolder.c_str(), 1);
            execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    void TellServerDone() const { std::ofstream(oFolder / "done") << "done"; }

    static std::string ReadFile(std::filesystem::path const &path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Waits for a line of the server's report, stepping the client.
    bool ServerSaid(std::string const &line, Program *client = nullptr)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (ReadFile(oFolder / "server.txt").find(line + "\n") != std::string::npos)
                return true;
            if (client != nullptr)
                client->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the server did not report \"" << line << "\"; it reported:\n"
                      << ReadFile(oFolder / "server.txt");
        return false;
    }

    std::filesystem::path oFolder;
    pid_t iServer = 0;

private:
    std::string sName;
    std::string sRoleVariable;
    std::string sPortVariable;
    std::string sFolderVariable;
};

} // namespace NetTest
