/*
 * Exercises the static SystemUtils interface against a Linux host: language, user folders, fonts,
 * time, device facts, clipboard, wake lock and build text. Inputs come from the process
 * environment, from temporary folder trees or from setters, and the getters are then compared with
 * expected text. The environment and the values held by SystemUtils are shared by the whole
 * process, so tests scope environment changes with a guard object and often reset a setter before
 * they end. Checks that depend on what the machine has installed run only when the files in
 * question exist.
 */
#include "foundation/SystemUtils.h"
#include "foundation/Md5.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Tovarin::EngineCore::Md5;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::SystemUtils;

namespace {

// Sets an environment variable for the scope of a test and puts the old
// value back afterwards.
class ScopedEnvironment
{
public:
    // Records the present value before changing it. A null value removes the variable, which is a
    // different state from setting it to empty text.
    ScopedEnvironment(char const *name, char const *value) : sName(name)
    {
        // The text is copied at once, because the pointer from getenv may stop being valid when
        // setenv or unsetenv runs.
        if (char const *old = getenv(name))
            oOld = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Guards on the same variable can be nested: destructors run in reverse order, so the inner
    // one puts back what the outer one had set.
    ~ScopedEnvironment()
    {
        if (oOld)
            setenv(sName.c_str(), oOld->c_str(), 1);
        else
            unsetenv(sName.c_str());
    }

private:
    std::string sName;
    // Has no value when the variable was not set at all, so the destructor can tell that from a
    // variable that was set but empty.
    std::optional<std::string> oOld;
};

using TestSupport::TempFolder;

// Compares the length first, then accepts only 0-9 and a-f. Upper case fails, since 'A' sorts
// before 'a', and so does 'g', which sorts after 'f'.
bool IsLowerHex(char const *text, size_t length)
{
    if (strlen(text) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold.
        if (!isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f'))
            return false;
    }
    return true;
}

TEST(SystemUtils, LanguageFromALocaleText)
{
    struct Case
    {
        char const *sLocale;
        SystemUtils::Language eLanguage;
    };
    // Case and the kind of separator do not matter, as EN_gb and pt-PT show. A region counts only
    // when the text matches as a whole: EN_gb gives British English, but en-gb-oxendict falls back
    // to plain English.
    Case const cases[] = {
        {"pt_BR", SystemUtils::kLanguageBrazilianPortuguese},
        {"pt-PT", SystemUtils::kLanguagePortuguese},
        {"EN_gb", SystemUtils::kLanguageBritishEnglish},
        {"en_US", SystemUtils::kLanguageEnglish},
        {"en-gb-oxendict", SystemUtils::kLanguageEnglish},
        {"zh-Hans", SystemUtils::kLanguageSimplifiedChinese},
        {"zh_TW", SystemUtils::kLanguageTraditionalChinese},
        {"zh-Hant", SystemUtils::kLanguageTraditionalChinese},
        {"al", SystemUtils::kLanguageAlbanian},
        {"sh", SystemUtils::kLanguageSerboCroatian},
        {"de-CH", SystemUtils::kLanguageGerman},
        {"x", SystemUtils::kLanguageUnknown},
        {"", SystemUtils::kLanguageUnknown},
        {"xx-YY", SystemUtils::kLanguageUnknown},
        {nullptr, SystemUtils::kLanguageUnknown},
    };
    // An unknown language makes GetLanguage consult the environment, as the next test relies on.
    // The C locale names no language, so the unknown cases stay unknown on any machine.
    ScopedEnvironment all("LC_ALL", "C");
    for (Case const &c : cases) {
        // No case expects Japanese, so a call that left the language as it was would be noticed.
        SystemUtils::SetLanguage(SystemUtils::kLanguageJapanese);
        SystemUtils::SetLanguage(c.sLocale);
        EXPECT_EQ(SystemUtils::GetLanguage(), c.eLanguage) << (c.sLocale != nullptr ? c.sLocale : "null");
    }
}

TEST(SystemUtils, LanguageOfTheUserFromTheEnvironment)
{
    struct Case
    {
        char const *sLang;
        SystemUtils::Language eLanguage;
    };
    // The environment path is coarser than SetLanguage with a text: pt_BR.UTF-8 gives Portuguese
    // and en_GB.UTF-8 gives English, without the regional variants. For Chinese, zh_TW gives
    // Traditional while zh_HK gives Simplified.
    Case const cases[] = {
        {"en_GB.UTF-8", SystemUtils::kLanguageEnglish},
        {"en_US.UTF-8", SystemUtils::kLanguageEnglish},
        {"pt_BR.UTF-8", SystemUtils::kLanguagePortuguese},
        {"zh_TW.UTF-8", SystemUtils::kLanguageTraditionalChinese},
        {"zh_HK.UTF-8", SystemUtils::kLanguageSimplifiedChinese},
        {"zh_CN", SystemUtils::kLanguageSimplifiedChinese},
        {"de_DE@euro", SystemUtils::kLanguageGerman},
        {"nb_NO.UTF-8", SystemUtils::kLanguageNorwegian},
        {"sr_RS", SystemUtils::kLanguageSerboCroatian},
        {"sq_AL", SystemUtils::kLanguageAlbanian},
        {"id_ID", SystemUtils::kLanguageIndonesian},
        {"rm_CH", SystemUtils::kLanguageRomansh},
        {"fr", SystemUtils::kLanguageFrench},
        {"C.UTF-8", SystemUtils::kLanguageUnknown},
        {"POSIX", SystemUtils::kLanguageUnknown},
        {"", SystemUtils::kLanguageUnknown},
    };
    // Both of these take precedence over LANG in the usual locale order, so they must be absent
    // for the LANG cases to be seen.
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    for (Case const &c : cases) {
        ScopedEnvironment lang("LANG", c.sLang);
        // Setting the unknown language drops the choice made by the program, so the next
        // GetLanguage reads the environment as it is now.
        SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
        EXPECT_EQ(SystemUtils::GetLanguage(), c.eLanguage) << c.sLang;
    }

    ScopedEnvironment lang("LANG", "de_DE.UTF-8");
    {
        // LC_ALL wins over the LANG value set above: Italian is expected, not German. The inner
        // scope removes LC_ALL again when it closes.
        ScopedEnvironment overriding("LC_ALL", "it_IT.UTF-8");
        SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
        EXPECT_EQ(SystemUtils::GetLanguage(), SystemUtils::kLanguageItalian);
    }
    // A language set by the program is kept whatever the environment says.
    SystemUtils::SetLanguage(SystemUtils::kLanguageFrench);
    EXPECT_EQ(SystemUtils::GetLanguage(), SystemUtils::kLanguageFrench);
    // Leaves no fixed language behind for tests that run later in the same process.
    SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
}

TEST(SystemUtils, HomeAndTemporaryFoldersComeFromTheEnvironment)
{
    char const *profile = getenv("USERPROFILE");
    // The expected home follows the order USERPROFILE, then HOME, and an empty variable counts as
    // missing. With neither set there is nothing to compare and the check is left out.
    char const *home = profile != nullptr && profile[0] != '\0' ? profile : getenv("HOME");
    String out;
    if (home != nullptr && home[0] != '\0') {
        EXPECT_TRUE(SystemUtils::GetCurrentUserHomeDirectory(out));
        EXPECT_STREQ(out.GetBuffer(), home);
    }

    // The expected order is TEMP, then TMPDIR, then /tmp, again passing over empty values.
    char const *temp = getenv("TEMP");
    if (temp == nullptr || temp[0] == '\0')
        temp = getenv("TMPDIR");
    if (temp == nullptr || temp[0] == '\0')
        temp = "/tmp";
    EXPECT_TRUE(SystemUtils::GetCurrentUserTemporaryDirectory(out));
    EXPECT_STREQ(out.GetBuffer(), temp);
}

TEST(SystemUtils, DocumentsAndPicturesFollowTheUserDirsFile)
{
    // Declared before the guards, so it is destroyed after them and HOME never points to a folder
    // that has already gone.
    TempFolder home;
    // USERPROFILE would be preferred to HOME, so it has to be removed for the temporary folder to
    // be used.
    ScopedEnvironment profile("USERPROFILE", nullptr);
    ScopedEnvironment homeVariable("HOME", home.Path().c_str());
    // Without this variable the configuration is looked up in .config under HOME, which is where
    // the file is put below.
    ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);

    String out;
    EXPECT_TRUE(SystemUtils::GetCurrentUserDocumentsDirectory(out));
    EXPECT_EQ(std::string(out.GetBuffer()), home.Path() + "/Documents");
    EXPECT_TRUE(SystemUtils::GetCurrentUserPicturesDirectory(out));
    EXPECT_EQ(std::string(out.GetBuffer()), home.Path() + "/Pictures");

    // The same getters are asked again after the file appears, so the fallback answers must not be
    // remembered. $HOME inside a value is expanded, while an absolute path is taken as it stands.
    home.Put(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                       "XDG_PICTURES_DIR=\"/srv/pictures\"\n");
    EXPECT_TRUE(SystemUtils::GetCurrentUserDocumentsDirectory(out));
    EXPECT_EQ(std::string(out.GetBuffer()), home.Path() + "/Dokumente");
    EXPECT_TRUE(SystemUtils::GetCurrentUserPicturesDirectory(out));
    EXPECT_STREQ(out.GetBuffer(), "/srv/pictures");
}

TEST(SystemUtils, CacheFolderLosesOneTrailingSeparator)
{
    struct Case
    {
        char const *sFolder;
        char const *sStored;
    };
    Case const cases[] = {
        {"/home/me/cache\\", "/home/me/cache"},
        {"/home/me/cache/", "/home/me/cache"},
        {"/home/me/cache", "/home/me/cache"},
    };
    String out;
    for (Case const &c : cases) {
        SystemUtils::SetCurrentUserCacheDirectory(String(c.sFolder));
        EXPECT_TRUE(SystemUtils::GetCurrentUserCacheDirectory(out));
        EXPECT_STREQ(out.GetBuffer(), c.sStored);
    }
    // An empty folder clears the setting, after which the getter reports failure. This also undoes
    // the change for later tests.
    SystemUtils::SetCurrentUserCacheDirectory(String());
    EXPECT_FALSE(SystemUtils::GetCurrentUserCacheDirectory(out));
}

TEST(SystemUtils, FontFilesAreFoundWithoutRegardToCase)
{
    TempFolder data;
    data.Put("fonts/truetype/vantile/vantiletestface.ttf");
    data.Put("fonts/VantileOnlyCollection.ttc");
    // The same name exists as a .ttc near the top and as a .TTF in a deeper folder. The search
    // must prefer the TrueType file whatever its depth and the case of its extension.
    data.Put("fonts/VantileBoth.ttc");
    data.Put("fonts/deep/VantileBoth.TTF");
    ScopedEnvironment dataHome("XDG_DATA_HOME", data.Path().c_str());

    String out;
    EXPECT_TRUE(SystemUtils::GetSystemFontFilePath(out, String("VANTILETESTFACE")));
    EXPECT_EQ(std::string(out.GetBuffer()), data.Path() + "/fonts/truetype/vantile/vantiletestface.ttf");
    EXPECT_TRUE(SystemUtils::GetSystemFontFilePath(out, String("VantileOnlyCollection")));
    EXPECT_EQ(std::string(out.GetBuffer()), data.Path() + "/fonts/VantileOnlyCollection.ttc");
    EXPECT_TRUE(SystemUtils::GetSystemFontFilePath(out, String("vantileboth")));
    EXPECT_EQ(std::string(out.GetBuffer()), data.Path() + "/fonts/deep/VantileBoth.TTF");
    EXPECT_FALSE(SystemUtils::GetSystemFontFilePath(out, String("VantileNoSuchFace")));
    EXPECT_FALSE(SystemUtils::GetSystemFontFilePath(out, String()));

    struct stat info;
    if (stat("/usr/share/fonts", &info) == 0) {
        EXPECT_TRUE(SystemUtils::GetSystemFontsDirectory(out));
        EXPECT_STREQ(out.GetBuffer(), "/usr/share/fonts");
    }
    // The default face is looked up only where this font file is installed, since other machines
    // may lack it.
    if (stat("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", &info) == 0) {
        EXPECT_TRUE(SystemUtils::GetSystemFontFilePath(out, String(SystemUtils::GetDefaultSystemFontName())));
    }
}

TEST(SystemUtils, LocalTimeAndTimestamp)
{
    // The two time calls bracket the calls under test. Both bounds are inclusive because
    // everything may happen within one second.
    time_t before = time(nullptr);
    uint64_t stamp = SystemUtils::GetTimestamp();
    SystemUtils::LocalTime now;
    EXPECT_TRUE(SystemUtils::GetLocalTime(now));
    time_t after = time(nullptr);
    EXPECT_GE(stamp, uint64_t(before));
    EXPECT_LE(stamp, uint64_t(after));

    struct tm local;
    localtime_r(&after, &local);
    // The year is counted as in struct tm, from 1900, so 2024 is held as 124.
    EXPECT_EQ(now.iYear, local.tm_year);
    EXPECT_LT(now.iMonth, 12);
    EXPECT_LT(now.iDayOfWeek, 7);
    EXPECT_GE(now.iDay, 1);
    EXPECT_EQ(now.iMillisecond, 0);
}

TEST(SystemUtils, VersionOfTheRunningSystem)
{
    unsigned major = 0, minor = 0, third = 0;
    EXPECT_TRUE(SystemUtils::GetVersion(major, minor, third));
    EXPECT_GE(major, 3u);
    char const *name = SystemUtils::GetVersionString();
    ASSERT_NE(name, nullptr);
    // Only the start of the text is compared, so whatever follows the minor number is left open.
    // Version 6.1 has to begin with "Linux 6.1".
    std::string expected = "Linux " + std::to_string(major) + "." + std::to_string(minor);
    EXPECT_EQ(std::string(name).substr(0, expected.size()), expected);
}

TEST(SystemUtils, DeviceIdentifierIsTheDigestOfTheMachineId)
{
    std::string machineID;
    // The extraction reads a single word, so the line end never enters the digest. If the file
    // cannot be read the text stays empty and the block is skipped.
    std::ifstream("/etc/machine-id") >> machineID;
    if (!machineID.empty()) {
        // This has to come before the setter below, which replaces the identifier for the rest of
        // the process.
        char const *identifier = SystemUtils::GetDeviceUniqueIdentifier();
        EXPECT_TRUE(IsLowerHex(identifier, 32)) << identifier;
        EXPECT_STREQ(identifier, Md5::Compute(String(("@KVR#" + machineID).c_str())).GetBuffer());
    }

    SystemUtils::SetDeviceUniqueIdentifier("disk-0001");
    // Kept as a copy, so the last check compares with the earlier text and not with a buffer the
    // later calls might change.
    std::string set = SystemUtils::GetDeviceUniqueIdentifier();
    EXPECT_EQ(set, Md5::Compute(String("@KVR#disk-0001")).GetBuffer());
    SystemUtils::SetDeviceUniqueIdentifier("");
    SystemUtils::SetDeviceUniqueIdentifier(nullptr);
    EXPECT_EQ(set, SystemUtils::GetDeviceUniqueIdentifier());
}

TEST(SystemUtils, DeviceDescription)
{
    EXPECT_NE(SystemUtils::GetDeviceModel(), nullptr);
    SystemUtils::SetDeviceModel("Test Bench");
    // A null model is ignored and the earlier one stays.
    SystemUtils::SetDeviceModel(nullptr);
    EXPECT_STREQ(SystemUtils::GetDeviceModel(), "Test Bench");

    EXPECT_GT(strlen(SystemUtils::GetDeviceName()), 0u);
    SystemUtils::SetDeviceName("bench-host");
    EXPECT_STREQ(SystemUtils::GetDeviceName(), "bench-host");

    EXPECT_EQ(SystemUtils::GetDeviceProcessorCount(), uint32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    // The amount depends on the machine, so the call is only made to see that it returns.
    SystemUtils::GetDeviceVideoMemorySize();
    EXPECT_NE(SystemUtils::GetDeviceVideoDriverVersionString(), nullptr);

    SystemUtils::SetVersionString("host 1.0");
    SystemUtils::SetVersionString(nullptr);
}

// A made-up system folder tree: each case lays out the files one kind of
// machine has and reads the model, video memory and driver version.
TEST(SystemUtils, DeviceReadersFollowTheSystemFolders)
{
    namespace fs = std::filesystem;
    struct File
    {
        char const *sPath;
        char const *sText;
    };
    struct Link
    {
        char const *sPath;
        char const *sTarget;
    };
    struct Case
    {
        char const *sName;
        std::vector<File> aFiles;
        // The links mimic sysfs: the card's driver link leads to the driver folder, whose module
        // link leads to the module folder. For i915 the target folder is never created, so the
        // driver name has to come from the link's own text.
        std::vector<Link> aLinks;
        // Taken from the DMI product name with surrounding blanks and the line end removed, or
        // from the device tree model on a board that has one.
        char const *sModel;
        // Byte counts are divided by 1048576: 8589934592 gives 8192. Without a count, the largest
        // address window is used with its end included: 0xe0000000 to 0xefffffff is 0x10000000
        // bytes, or 256 MiB, against 16 MiB for the first window.
        uint32_t iVideoMiB;
        // A driver with its own version file gives just that version, as with 535.104.05.
        // Otherwise the driver name is joined to the kernel release, as in "i915 6.6.1".
        char const *sDriver;
    } const cases[] = {
        {"AMD card on a PC",
         {{"sys/class/dmi/id/product_name", "  Bench Tower 3000\n"},
          {"sys/class/drm/card0/device/mem_info_vram_total", "8589934592\n"},
          {"sys/module/amdgpu/version", ""},
          {"proc/sys/kernel/osrelease", "6.1.0-test\n"}},
         {{"sys/class/drm/card0/device/driver", "../../../../bus/pci/drivers/amdgpu"},
          {"sys/bus/pci/drivers/amdgpu/module", "../../../../module/amdgpu"}},
         "Bench Tower 3000",
         8192,
         "amdgpu 6.1.0-test"},
        {"out-of-tree driver with its own version, memory from its window",
         {{"sys/class/dmi/id/product_name", "Render Node\n"},
          {"sys/class/drm/card1/device/resource",
           "0x00000000fb000000 0x00000000fbffffff 0x0000000000040200\n"
           "0x00000000e0000000 0x00000000efffffff 0x000000000014220c\n"
           "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"},
          {"sys/module/nvidia/version", "535.104.05\n"}},
         {{"sys/class/drm/card1/device/driver", "../../../../bus/pci/drivers/nvidia"},
          {"sys/bus/pci/drivers/nvidia/module", "../../../../module/nvidia"}},
         "Render Node",
         256,
         "535.104.05"},
        {"board with a device tree and an Intel discrete card",
         {{"sys/firmware/devicetree/base/model", "Pocket Board Model B"},
          {"sys/class/drm/card0/lmem_total_bytes", "4294967296"},
          {"proc/sys/kernel/osrelease", "6.6.1"}},
         {{"sys/class/drm/card0/device/driver", "../../../../bus/pci/drivers/i915"}},
         "Pocket Board Model B",
         4096,
         "i915 6.6.1"},
        {"nothing known", {}, {}, "", 0, ""},
    };
    for (Case const &c : cases) {
        // The process id keeps test processes running at the same time out of each other's trees,
        // and the removal clears what an interrupted run may have left.
        fs::path const root = fs::temp_directory_path() / ("vantile_sysfs_" + std::to_string(getpid()));
        fs::remove_all(root);
        for (File const &file : c.aFiles) {
            fs::create_directories((root / file.sPath).parent_path());
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before anything reads it.
            std::ofstream(root / file.sPath) << file.sText;
        }
        for (Link const &link : c.aLinks) {
            fs::create_directories((root / link.sPath).parent_path());
            // The targets are relative, so they resolve inside this tree and not in the real /sys.
            fs::create_symlink(link.sTarget, root / link.sPath);
        }
        // Set once the tree is complete. Each case expects fresh answers, so a new root must also
        // discard the values read or set before, such as the model set in the previous test.
        SystemUtils::SetSystemFolderRoot(root.c_str());
        EXPECT_STREQ(SystemUtils::GetDeviceModel(), c.sModel) << c.sName;
        EXPECT_EQ(SystemUtils::GetDeviceVideoMemorySize(), c.iVideoMiB) << c.sName;
        EXPECT_STREQ(SystemUtils::GetDeviceVideoDriverVersionString(), c.sDriver) << c.sName;
        // The root is given up while the tree still exists. The checks above do not abort the
        // test, so this and the removal run even after a mismatch.
        SystemUtils::SetSystemFolderRoot(nullptr);
        fs::remove_all(root);
    }
}

TEST(SystemUtils, ClipboardAndWakeLockWithoutAVideoSystem)
{
    // The test is about the path without SDL video, so it stops here if another test left the
    // video system running.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    String out("stale");
    SystemUtils::SetClipboardText(String("first"));
    SystemUtils::SetClipboardText(String("copied text"));
    // Copying an empty string leaves the clipboard alone, so the text from the call before it is
    // still returned.
    SystemUtils::SetClipboardText(String());
    EXPECT_TRUE(SystemUtils::GetClipboardText(out));
    EXPECT_STREQ(out.GetBuffer(), "copied text");

    SystemUtils::SetWakeLock(true);
    EXPECT_TRUE(SystemUtils::GetWakeLock());
    SystemUtils::SetWakeLock(false);
    EXPECT_FALSE(SystemUtils::GetWakeLock());
}

TEST(SystemUtils, ClipboardAndWakeLockThroughTheVideoSystem)
{
    // SDL picks its video driver at start-up, so this must precede the initialisation. The
    // offscreen driver needs no display.
    ScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
    SystemUtils::SetWakeLock(false);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no video system: " << SDL_GetError();

    SystemUtils::SetClipboardText(String("through SDL"));
    String out;
    EXPECT_TRUE(SystemUtils::GetClipboardText(out));
    EXPECT_STREQ(out.GetBuffer(), "through SDL");

    // Starting the video system left the screen saver alone.
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SystemUtils::SetWakeLock(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    SystemUtils::SetWakeLock(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    // SDL counts initialisations per subsystem, so this single quit really stops video and the
    // next part begins without it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // A lock taken before the video system starts holds once it runs.
    SystemUtils::SetWakeLock(true);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    // Releasing a lock taken before the start must work too, so the early request and the running
    // system have to agree on the state.
    SystemUtils::SetWakeLock(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

TEST(SystemUtils, BuildStringFromDateAndTime)
{
    struct Case
    {
        char const *sDate, *sTime, *sBuild;
    };
    // The inputs have the layout of __DATE__ and __TIME__, where a day below ten is padded with a
    // blank: "Mar  5 2024" becomes 20240305. An unrecognised month name gives 00.
    Case const cases[] = {
        {"Dec 25 2023", "23:59:01", "20231225.235901"},
        {"Mar  5 2024", "07:08:09", "20240305.070809"},
        {"Jan  1 2000", "00:00:00", "20000101.000000"},
        {"Xyz 12 2020", "10:20:30", "20200012.102030"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(SystemUtils::GetBuildString(c.sDate, c.sTime), c.sBuild) << c.sDate;

    std::string build = SystemUtils::GetEngineBuildString();
    // Eight date digits, a dot and six time digits make 15 characters.
    ASSERT_EQ(build.size(), 15u);
    EXPECT_EQ(build[8], '.');
    EXPECT_EQ(build.find_first_not_of("0123456789."), std::string::npos);
    // Characters 4 and 5 hold the month, and 00 would mean that its name was not recognised.
    EXPECT_NE(build.substr(4, 2), "00");
}

TEST(SystemUtils, HostValuesAndInitialisation)
{
    EXPECT_TRUE(SystemUtils::Init());
    // Only the addresses of these locals are used, as opaque handles. They are never read through,
    // and both settings go back to null before the locals go out of scope.
    int vm = 0, module = 0;
    EXPECT_EQ(SystemUtils::GetJavaVM(), nullptr);
    SystemUtils::SetJavaVM(&vm);
    EXPECT_EQ(SystemUtils::GetJavaVM(), &vm);
    SystemUtils::SetJavaVM(nullptr);
    SystemUtils::SetNaClModuleInstance(&module);
    EXPECT_EQ(SystemUtils::GetNaClModuleInstance(), &module);
    SystemUtils::SetNaClModuleInstance(nullptr);
    EXPECT_EQ(SystemUtils::GetSPURSInstance(), nullptr);
    EXPECT_STREQ(SystemUtils::GetBlackBerryWindowGroupID(), "");
    // Pairs with the Init call at the top. The other tests here call SystemUtils without Init, so
    // those functions have to work on their own.
    SystemUtils::Shutdown();
}

} // namespace
