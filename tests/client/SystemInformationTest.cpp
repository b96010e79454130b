/*
 * Checks the texts the client builds about its machine (cache file names, memory, operating
 * system, processor, display, data folders) and the way it reads proxy settings. Tables of inputs
 * go through the functions that take their data as arguments, so those results do not depend on
 * the machine. Where the real machine is read as well, the expectations are loose, such as a
 * positive number or a name that starts with "Linux ". Tests that depend on environment variables
 * change them through ScopedEnvironment, whose object has to live as long as the changed values
 * are needed.
 */
#include "client/SystemInformation.h"
#include "foundation/Crc32.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::Crc32;

namespace {

// Turns the client's String into a std::string, so that EXPECT_EQ compares characters and not
// buffer addresses.
std::string Text(String const &s) { return s.GetBuffer(); }

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment
{
public:
    // A null value removes the variable, which is a different state from setting it to an empty
    // text.
    void Set(char const *name, char const *value)
    {
        // Only the first Set of a name saves the old value. A second Set in the same test would
        // otherwise save the test's own value and restore that.
        if (mSaved.find(name) == mSaved.end()) {
            char const *old = getenv(name);
            // The flag records whether the variable existed, because an empty saved text alone
            // could also mean that it was set to nothing.
            mSaved[name] = old != nullptr ? std::make_pair(true, std::string(old))
                                          : std::make_pair(false, std::string());
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT or
    // GTEST_SKIP.
    ~ScopedEnvironment()
    {
        for (auto const &[name, saved] : mSaved) {
            if (saved.first)
                setenv(name.c_str(), saved.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Maps the variable's name to whether it was set and to the value it had.
    std::map<std::string, std::pair<bool, std::string>> mSaved;
};

// The name is the checksum of each half of the text as eight hex digits, followed by "1". For "ab"
// that is e8b7be43 for "a", 71beeff9 for "b" and the digit, 17 characters in all. An empty text
// gives zeros for both halves, and a single character fills the first half and leaves the second
// one zero.
TEST(SystemInformation, CacheFileNameIsTwoHalfChecksumsAndADigit)
{
    // Init comes before the first checksum, so the test does not rely on another one having run
    // earlier.
    Crc32::Init();
    struct Case
    {
        char const *text;
        char const *expected;
    } const cases[] = {
        {"", "00000000000000001"},
        {"a", "e8b7be43000000001"},
        {"ab", "e8b7be4371beeff91"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(Text(BuildCacheFileName(String(c.text))), c.expected) << c.text;

    // An odd length puts the middle character in the second half.
    char name[32];
    // Three characters split as one and two: "a" goes into the first checksum and "bc" into the
    // second.
    snprintf(name, sizeof(name), "%.8x%.8x1", Crc32::Compute(1, "a", 0), Crc32::Compute(2, "bc", 0));
    EXPECT_EQ(Text(BuildCacheFileName(String("abc"))), name);
    std::string url = "http://example.com/pack.kpx";
    // The address has 27 characters, so the first half takes 13 and the second the remaining 14.
    snprintf(name, sizeof(name), "%.8x%.8x1", Crc32::Compute(13, url.data(), 0),
             Crc32::Compute(uint32_t(url.size() - 13), url.data() + 13, 0));
    EXPECT_EQ(Text(BuildCacheFileName(String(url.c_str()))), name);
}

// A started megabyte of 1048576 bytes counts as a whole one, so 1048577 bytes give "2MB" while
// 1048576 give "1MB". Zero stays "0MB".
TEST(SystemInformation, MemorySizeIsRoundedUpToWholeMegabytes)
{
    struct Case
    {
        // The width matters: the last row, 17179869184 bytes, does not fit into 32 bits.
        uint64_t bytes;
        char const *expected;
    } const cases[] = {
        {0, "0MB"},
        {1, "1MB"},
        {1048576, "1MB"},
        {1048577, "2MB"},
        {3221225472ull, "3072MB"},
        {3221225473ull, "3073MB"},
        {17179869184ull, "16384MB"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(Text(GetMemorySizeText(c.bytes)), c.expected) << c.bytes;
    // The size of the machine's own memory is not known here, so only a positive number and the
    // unit are checked.
    std::string own = Text(GetMemorySizeText());
    EXPECT_GT(atoi(own.c_str()), 0);
    EXPECT_EQ(own.substr(own.size() - 2), "MB");
}

// Makes a record with the extended fields. The product type and suite mask default to zero for the
// rows that leave them out, such as those of the 9x family.
OSVersionRecord Windows(OSVersionRecord::Platform platform, uint32_t major, uint32_t minor,
                        char const *servicePack, uint8_t product = 0, uint16_t suite = 0)
{
    OSVersionRecord r;
    r.bRead = true;
    r.bExtended = true;
    r.ePlatform = platform;
    r.iMajor = major;
    r.iMinor = minor;
    r.sServicePack = servicePack;
    r.iProductType = product;
    r.iSuiteMask = suite;
    return r;
}

// Makes an NT record without the extended fields, where the edition has to come from the product
// options text. Passing false for read stands for options that could not be read, and the expected
// name is then "N/A" although version and service pack are filled in.
OSVersionRecord BasicNT(uint32_t major, uint32_t minor, char const *options, bool read = true)
{
    OSVersionRecord r = Windows(OSVersionRecord::kPlatformWindowsNT, major, minor, "Service Pack 6");
    r.bExtended = false;
    r.bProductOptionsRead = read;
    r.sProductOptions = options;
    return r;
}

// Leaves the Windows fields at their defaults. Each text may be empty, and an empty distribution
// also drops the comma before it.
OSVersionRecord Linux(char const *name, char const *release, char const *distribution)
{
    OSVersionRecord r;
    r.bRead = true;
    r.ePlatform = OSVersionRecord::kPlatformLinux;
    r.sSystemName = name;
    r.sRelease = release;
    r.sDistribution = distribution;
    return r;
}

// The service pack follows the name after a blank, which is why names without one end in a blank.
// On the 9x family the letter in that text picks the release: " B" or " C" turns 95 into OSR2, and
// " A" turns 98 into SE. A version that matches no name gives "N/A".
TEST(SystemInformation, OperatingSystemNameFromTheVersionRecord)
{
    using R = OSVersionRecord;
    constexpr auto k9x = R::kPlatformWindows9x;
    constexpr auto kNT = R::kPlatformWindowsNT;
    constexpr auto kWork = R::kProductWorkstation;
    constexpr auto kServer = R::kProductServer;
    constexpr auto kDC = R::kProductDomainController;
    struct Case
    {
        // Shown when a row fails, since several rows expect the same "N/A".
        char const *name;
        // For servers the order of the suite checks counts: with both the datacenter and the
        // enterprise bit set, datacenter wins. The blade bit gives the Web Edition only when it is
        // the whole mask, so blade together with 0x0100 falls through to Standard.
        OSVersionRecord record;
        // Compared exactly, including trailing blanks and the line end after "Win32s".
        char const *expected;
    } const cases[] = {
        {"nothing read", OSVersionRecord(), "N/A"},
        {"Win32s", Windows(R::kPlatformWin32s, 3, 1, ""), "Microsoft Win32s\n"},
        {"95", Windows(k9x, 4, 0, " A"), "Microsoft Windows 95 "},
        {"95 OSR2 by C", Windows(k9x, 4, 0, " C"), "Microsoft Windows 95 OSR2 "},
        {"95 OSR2 by B", Windows(k9x, 4, 0, " B"), "Microsoft Windows 95 OSR2 "},
        {"98", Windows(k9x, 4, 10, ""), "Microsoft Windows 98 "},
        {"98 SE", Windows(k9x, 4, 10, " A"), "Microsoft Windows 98 SE "},
        {"Me", Windows(k9x, 4, 90, ""), "Microsoft Windows Millenium Edition"},
        {"unknown 9x", Windows(k9x, 4, 50, ""), "N/A"},
        {"8", Windows(kNT, 6, 2, "", kWork), "Microsoft Windows 8 "},
        {"Seven home", Windows(kNT, 6, 1, "Service Pack 1", kWork, R::kSuitePersonal),
         "Microsoft Windows Seven Home Edition Service Pack 1"},
        {"Vista", Windows(kNT, 6, 0, "Service Pack 2", kWork), "Microsoft Windows Vista Service Pack 2"},
        {"XP", Windows(kNT, 5, 1, "Service Pack 3", kWork), "Microsoft Windows XP Service Pack 3"},
        {"2000 workstation", Windows(kNT, 5, 0, "", kWork), "Microsoft Windows 2000 "},
        {"NT 4 workstation", Windows(kNT, 4, 0, "Service Pack 6", kWork),
         "Microsoft Windows NT Workstation 4.0 Service Pack 6"},
        {"2003 datacenter", Windows(kNT, 5, 2, "", kServer, R::kSuiteDatacenter | R::kSuiteEnterprise),
         "Microsoft Windows Server 2003 Datacenter Edition "},
        {"2003 enterprise", Windows(kNT, 5, 2, "", kDC, R::kSuiteEnterprise),
         "Microsoft Windows Server 2003 Enterprise Edition "},
        {"2003 web", Windows(kNT, 5, 2, "", kServer, R::kSuiteBlade),
         "Microsoft Windows Server 2003 Web Edition "},
        {"2003 blade among others is standard", Windows(kNT, 5, 2, "", kServer, R::kSuiteBlade | 0x0100),
         "Microsoft Windows Server 2003 Standard Edition "},
        {"2000 datacenter", Windows(kNT, 5, 0, "", kServer, R::kSuiteDatacenter),
         "Microsoft Windows 2000 Datacenter Server "},
        {"2000 advanced", Windows(kNT, 5, 0, "", kServer, R::kSuiteEnterprise),
         "Microsoft Windows 2000 Advanced Server "},
        {"2000 server", Windows(kNT, 5, 0, "SP4", kServer), "Microsoft Windows 2000 Server SP4"},
        {"NT 4 enterprise", Windows(kNT, 4, 0, "", kServer, R::kSuiteEnterprise),
         "Microsoft Windows NT Server 4.0, Enterprise Edition "},
        {"NT 4 server", Windows(kNT, 4, 0, "", kServer), "Microsoft Windows NT Server 4.0 "},
        {"6.3 has only its edition", Windows(kNT, 6, 3, "", kServer), "Server 4.0 "},
        {"6.3 workstation without text", Windows(kNT, 6, 3, "", kWork), "N/A"},
        {"basic WINNT", BasicNT(4, 0, "winnt"), "Microsoft Windows NT Workstation Service Pack 6"},
        {"basic LANMANNT", BasicNT(4, 0, "LANMANNT"), "Microsoft Windows NT Server Service Pack 6"},
        {"basic SERVERNT", BasicNT(4, 0, "ServerNT"), "Microsoft Windows NT Advanced Server Service Pack 6"},
        {"basic without product options", BasicNT(4, 0, "", false), "N/A"},
        {"other platform", Windows(R::kPlatformOther, 1, 0, "x"), "N/A"},
        {"Linux", Linux("Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)"),
         "Linux 6.1.0-18-amd64, Debian GNU/Linux 12 (bookworm)"},
        {"Linux without distribution", Linux("Linux", "6.1.0", ""), "Linux 6.1.0"},
        {"Linux with nothing", Linux("", "", ""), "N/A"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(Text(BuildOperatingSystemName(c.record)), c.expected) << c.name;

    // Reads the machine that runs the test, so this part needs Linux. Looking for "Linux " at
    // position 0 only checks how the name starts.
    OSVersionRecord own = ReadOperatingSystemVersion();
    EXPECT_EQ(own.ePlatform, OSVersionRecord::kPlatformLinux);
    EXPECT_EQ(Text(GetOperatingSystemName()).rfind("Linux ", 0), 0u);
}

// The index picks one of the blocks that blank lines separate. A block that lacks a line still
// counts as a processor: its name is then empty or its speed "0 MHz". "N/A" is kept for an index
// with no block, negative ones included.
TEST(SystemInformation, ProcessorNameAndSpeedFromCpuInfo)
{
    // The three blocks differ on purpose: the first is complete, the second has no speed and the
    // third has no name. The last line has no line end, so the value must also be found at the end
    // of the text.
    char const *cpuInfo = "processor\t: 0\n"
                          "vendor_id\t: GenuineIntel\n"
                          "model name\t: Example CPU @ 2.40GHz\n"
                          "cpu MHz\t\t: 2394.612\n"
                          "\n"
                          "processor\t: 1\n"
                          "model name\t: Second CPU\n"
                          "\n"
                          "processor\t: 2\n"
                          "cpu MHz\t\t: 800.000";
    struct Case
    {
        int index;
        char const *name;
        // The fraction is cut off and not rounded: 2394.612 becomes "2394 MHz".
        char const *speed;
    } const cases[] = {
        {0, "Example CPU @ 2.40GHz", "2394 MHz"},
        {1, "Second CPU", "0 MHz"},
        {2, "", "800 MHz"},
        {3, "N/A", "N/A"},
        {-1, "N/A", "N/A"},
    };
    for (auto const &c : cases) {
        EXPECT_EQ(Text(GetProcessorNameFromCpuInfo(cpuInfo, c.index)), c.name) << c.index;
        EXPECT_EQ(Text(GetProcessorSpeedTextFromCpuInfo(cpuInfo, c.index)), c.speed) << c.index;
    }
    EXPECT_EQ(Text(GetProcessorNameFromCpuInfo("", 0)), "N/A");
    EXPECT_NE(Text(GetProcessorName(0)), "N/A");
    // 1 << 20 is 1048576, an index far beyond the processors of a test machine.
    EXPECT_EQ(Text(GetProcessorSpeedText(1 << 20)), "N/A");
}

TEST(SystemInformation, DisplayModeText)
{
    EXPECT_EQ(Text(FormatDisplayModeText(1920, 1080, 24, 60)), "1920 x 1080, 24 bits 60htz");
    // No window system has been started by these tests.
    EXPECT_EQ(Text(GetDisplayModeText()), "N/A");
}

TEST(SystemInformation, DisplayModeTextOfARunningWindowSystem)
{
    ScopedEnvironment environment;
    // SDL reads this variable while the video subsystem starts, so it has to be set before
    // SDL_InitSubSystem. The offscreen driver needs no real display.
    environment.Set("SDL_VIDEODRIVER", "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no offscreen video driver: " << SDL_GetError();
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    // The text has to be taken before the subsystem is shut down, because without a running window
    // system the answer is "N/A".
    std::string text = Text(GetDisplayModeText());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The expected text is built from the mode that SDL itself reported, so the test holds for
    // whatever size and rate the driver offers.
    EXPECT_EQ(text, Text(FormatDisplayModeText(mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format)),
                                               mode.refresh_rate)));
    EXPECT_NE(text, "N/A");
}

// The first variable with a value wins, in the order LOCALAPPDATA, APPDATA, XDG_DATA_HOME and
// HOME, and an empty value counts as unset. Only HOME gets ".local/share" added. A trailing slash,
// as in "/a/", is not doubled, and with no variable at all the folder is an empty text.
TEST(SystemInformation, DataFoldersFollowTheUserEnvironment)
{
    struct Case
    {
        char const *localAppData;
        char const *appData;
        char const *xdg;
        char const *home;
        char const *player;
    } const cases[] = {
        {"/l", "/a", "/x", "/h", "/l/Quillmere/Player/"},
        {nullptr, "/a/", "/x", "/h", "/a/Quillmere/Player/"},
        {nullptr, nullptr, "/x", "/h", "/x/Quillmere/Player/"},
        {"", "", "", "/h", "/h/.local/share/Quillmere/Player/"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (auto const &c : cases) {
        // Created inside the loop, so each row begins with the variables restored from the row
        // before.
        ScopedEnvironment environment;
        environment.Set("LOCALAPPDATA", c.localAppData);
        environment.Set("APPDATA", c.appData);
        environment.Set("XDG_DATA_HOME", c.xdg);
        environment.Set("HOME", c.home);
        std::string player = c.player;
        EXPECT_EQ(Text(GetPlayerDataFolder()), player);
        // The maker's folder is the parent of the player's: cutting the seven characters of
        // "Player/" from the 20 of the first row leaves 13. Without a player folder there is no
        // maker folder either.
        std::string maker = player.empty() ? "" : player.substr(0, player.size() - strlen("Player/"));
        EXPECT_EQ(Text(GetMakerDataFolder()), maker);
    }
}

TEST(SystemInformation, GameFolderNameIsKeptProcessWide)
{
    SetGameFolderName(String("MyGame"));
    EXPECT_EQ(Text(GetGameFolderName()), "MyGame");
    // An empty name replaces the earlier one and is not ignored. It also leaves no name behind for
    // later tests in the process.
    SetGameFolderName(String(""));
    EXPECT_EQ(Text(GetGameFolderName()), "");
    // Nothing is compared here; the call only has to return.
    SetStickyKeysFlags();
}

// A text with "=" is a list of entries, of which only "socks=" counts, wherever it stands. A plain
// text needs a host before the colon, otherwise the host is empty and the port 3128.
TEST(SystemInformation, ProxyServerTextGivesHostAndPort)
{
    struct Case
    {
        char const *text;
        char const *host;
        int port;
    } const cases[] = {
        {"gateway:8080", "gateway", 8080},
        {":8080", "", 3128},
        {"gateway", "", 3128},
        {"", "", 3128},
        {"ftp=a:1;socks=gateway1:1080", "gateway1", 1080},
        {"socks=gateway1:1080;http=h:80", "gateway1", 1080},
        // Short SOCKS host names are read like any other.
        {"socks=gw:1080", "gw", 1080},
        {"http=h:80;ftp=f:21", "unchanged", 7},
        {"socks=nocolon;http=h:80", "unchanged", 7},
        {"socks=gw:", "gw", 0},
    };
    for (auto const &c : cases) {
        // Start values that no successful row expects, so that a row whose list has no usable
        // SOCKS entry can show that both outputs were left alone.
        String host("unchanged");
        int port = 7;
        // The result is true for each row, also when nothing was found, so it does not tell
        // whether host and port were written.
        EXPECT_TRUE(ParseProxyServerText(c.text, port, host));
        EXPECT_EQ(Text(host), c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

// A SOCKS address becomes a "socks=" entry and an HTTP address a plain host and port, which are
// the two forms ParseProxyServerText reads. User name, password and trailing slash are dropped.
TEST(SystemInformation, ProxySettingsComeFromTheEnvironment)
{
    struct Case
    {
        char const *value;
        char const *text;
    } const cases[] = {
        {"socks4://gw:1080", "socks=gw:1080"},
        {"socks4a://user:secret@gw:1080/", "socks=gw:1080"},
        {"http://proxy.lan:3128/", "proxy.lan:3128"},
        {"proxy.lan:8000", "proxy.lan:8000"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(Text(ProxyServerTextFromEnvironment(c.value)), c.text) << c.value;

    ScopedEnvironment environment;
    // A proxy configured on the test machine would make the first ReadProxySettings succeed, so
    // both spellings of each variable are removed.
    for (char const *name : {"ALL_PROXY", "all_proxy", "http_proxy", "HTTP_PROXY"})
        environment.Set(name, nullptr);
    String host("none");
    int port = 0;
    EXPECT_FALSE(ReadProxySettings(port, host));
    environment.Set("http_proxy", "http://web:3128");
    // With both variables set, the SOCKS proxy is the one reported, although http_proxy was set
    // first.
    environment.Set("ALL_PROXY", "socks4://gateway:1080");
    EXPECT_TRUE(ReadProxySettings(port, host));
    EXPECT_EQ(Text(host), "gateway");
    EXPECT_EQ(port, 1080);
}

} // namespace
