#include "foundation/SystemUtils.h"

#include "foundation/Array.h"
#include "foundation/FileUtils.h"
#include "foundation/Md5.h"
#include "foundation/Memory.h"

#include <SDL.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Tovarin::EngineCore {

bool SystemUtils::bInitialized = false;
SystemUtils::Language SystemUtils::eLanguage = SystemUtils::kLanguageUnknown;
char SystemUtils::aUserHomeDirectory[kFolderSize] = {};
char SystemUtils::aUserTemporaryDirectory[kFolderSize] = {};
char SystemUtils::aUserCacheDirectory[kFolderSize] = {};
char SystemUtils::aDeviceUniqueIdentifier[kTextSize] = {};
char SystemUtils::aDeviceName[kTextSize] = {};
char SystemUtils::aDeviceModel[kTextSize] = {};
char SystemUtils::aSystemVersion[kTextSize] = {};
uint32_t SystemUtils::iVideoMemorySize = 0;
char SystemUtils::aVideoDriverVersion[kTextSize] = {};
bool SystemUtils::bWakeLock = false;
void *SystemUtils::pJavaVM = nullptr;
void *SystemUtils::pNaClModuleInstance = nullptr;
void *SystemUtils::pSPURSInstance = nullptr;
char SystemUtils::aBlackBerryWindowGroupID[kTextSize] = {};

namespace {

constexpr char kDeviceIdentifierMarker[] = "@KVR#";
constexpr char kSystemFontsFolder[] = "/usr/share/fonts";
// Longest device name taken from the environment.
constexpr size_t kMaxNameLength = 254;
// Fonts live in sub-folders on Linux; this bounds the walk.
constexpr int kMaxFontFolderDepth = 8;
constexpr int kMaxVideoCards = 8;

// Copies a text that must fit whole (a folder: a cut path names another
// place), leaving the target empty when it does not.
template <size_t N> bool CopyWhole(char (&target)[N], char const *text)
{
    size_t n = text != nullptr ? strlen(text) : 0;
    if (n >= N)
        n = 0;
    memcpy(target, text != nullptr ? text : "", n);
    target[n] = '\0';
    return n > 0;
}

// Copies at most `limit` characters of a text (names: a cut name is still a
// name).
template <size_t N> void CopyCut(char (&target)[N], char const *text, size_t limit = N - 1)
{
    size_t n = text != nullptr ? strnlen(text, limit < N - 1 ? limit : N - 1) : 0;
    memcpy(target, text != nullptr ? text : "", n);
    target[n] = '\0';
}

char const *GetEnvironment(char const *name)
{
    char const *value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// First line of a small system file, without surrounding blanks.
bool ReadFirstLine(char const *path, char *out, size_t size)
{
    out[0] = '\0';
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return false;
    bool read = fgets(out, int(size), file) != nullptr;
    fclose(file);
    if (!read)
        out[0] = '\0';
    size_t n = strlen(out);
    while (n > 0 && isspace(static_cast<unsigned char>(out[n - 1])))
        out[--n] = '\0';
    size_t start = 0;
    while (out[start] != '\0' && isspace(static_cast<unsigned char>(out[start])))
        ++start;
    memmove(out, out + start, n - start + 1);
    return out[0] != '\0';
}

// The user's home: USERPROFILE when set, as the engine has always read it,
// else HOME, else the password database.
String FindHome()
{
    if (char const *profile = GetEnvironment("USERPROFILE"))
        return String(profile);
    if (char const *home = GetEnvironment("HOME"))
        return String(home);
    passwd entry, *found = nullptr;
    char text[4096];
    if (getpwuid_r(getuid(), &entry, text, sizeof(text), &found) == 0 && found != nullptr)
        return String(found->pw_dir);
    return String();
}

// A folder of the XDG user-dirs file (XDG_DOCUMENTS_DIR ...), else home +
// the usual English name.
bool FindUserFolder(char const *key, char const *fallbackName, String &out)
{
    String home = FindHome();
    if (home.IsEmpty())
        return false;
    char const *configHome = GetEnvironment("XDG_CONFIG_HOME");
    String config(configHome != nullptr ? String(configHome) : home);
    if (configHome == nullptr)
        config += "/.config";
    config += "/user-dirs.dirs";

    out = home;
    out += '/';
    out += fallbackName;
    FILE *file = fopen(config.GetBuffer(), "r");
    if (file == nullptr)
        return true;
    char line[1024];
    size_t keyLength = strlen(key);
    while (fgets(line, sizeof(line), file) != nullptr) {
        char *text = line;
        while (*text == ' ' || *text == '\t')
            ++text;
        if (strncmp(text, key, keyLength) != 0 || text[keyLength] != '=' || text[keyLength + 1] != '"')
            continue;
        char *value = text + keyLength + 2;
        char *end = strchr(value, '"');
        if (end == nullptr)
            continue;
        *end = '\0';
        if (strncmp(value, "$HOME", 5) == 0) {
            out = home;
            out += value + 5;
        } else if (value[0] == '/') {
            out = value;
        }
    }
    fclose(file);
    return !out.IsEmpty();
}

// Depth-first search of a font folder for a file named `fileName` (any case).
bool FindFontIn(String const &folder, char const *extension, char const *fileName, int depth, String &out)
{
    Array<String> files;
    String pattern(folder);
    pattern += "/*";
    pattern += extension;
    FileUtils::FindFiles(pattern, files);
    for (uint32_t i = 0; i < files.GetCount(); ++i) {
        if (strcasecmp(files[i].GetBuffer(), fileName) == 0) {
            out = folder;
            out += '/';
            out += files[i];
            return true;
        }
    }
    if (depth >= kMaxFontFolderDepth)
        return false;
    Array<String> folders;
    FileUtils::FindDirectories(folder, folders);
    for (uint32_t i = 0; i < folders.GetCount(); ++i) {
        String sub(folder);
        sub += '/';
        sub += folders[i];
        if (FindFontIn(sub, extension, fileName, depth + 1, out))
            return true;
    }
    return false;
}

// The system folder, then the user's own font folders.
void GetFontFolders(Array<String> &folders)
{
    folders.Add(String(kSystemFontsFolder));
    folders.Add(String("/usr/local/share/fonts"));
    String home = FindHome();
    if (char const *data = GetEnvironment("XDG_DATA_HOME")) {
        String folder(data);
        folder += "/fonts";
        folders.Add(folder);
    } else if (!home.IsEmpty()) {
        String folder(home);
        folder += "/.local/share/fonts";
        folders.Add(folder);
    }
    if (!home.IsEmpty()) {
        String folder(home);
        folder += "/.fonts";
        folders.Add(folder);
    }
}

struct LocalePrefix
{
    char const *sPrefix;
    SystemUtils::Language eLanguage;
};

// Two-letter prefixes in the order they are tested; en, pt and zh come last
// because their exact regional forms are checked first.
constexpr LocalePrefix kLocalePrefixes[] = {
    {"al", SystemUtils::kLanguageAlbanian},
    {"ar", SystemUtils::kLanguageArabic},
    {"bg", SystemUtils::kLanguageBulgarian},
    {"ca", SystemUtils::kLanguageCatalan},
    {"cs", SystemUtils::kLanguageCzech},
    {"da", SystemUtils::kLanguageDanish},
    {"nl", SystemUtils::kLanguageDutch},
    {"fi", SystemUtils::kLanguageFinnish},
    {"fr", SystemUtils::kLanguageFrench},
    {"de", SystemUtils::kLanguageGerman},
    {"el", SystemUtils::kLanguageGreek},
    {"he", SystemUtils::kLanguageHebrew},
    {"hu", SystemUtils::kLanguageHungarian},
    {"is", SystemUtils::kLanguageIcelandic},
    {"it", SystemUtils::kLanguageItalian},
    {"ja", SystemUtils::kLanguageJapanese},
    {"ko", SystemUtils::kLanguageKorean},
    {"no", SystemUtils::kLanguageNorwegian},
    {"pl", SystemUtils::kLanguagePolish},
    {"ro", SystemUtils::kLanguageRomanian},
    {"ru", SystemUtils::kLanguageRussian},
    {"sh", SystemUtils::kLanguageSerboCroatian},
    {"sk", SystemUtils::kLanguageSlovak},
    {"es", SystemUtils::kLanguageSpanish},
    {"sv", SystemUtils::kLanguageSwedish},
    {"th", SystemUtils::kLanguageThai},
    {"tr", SystemUtils::kLanguageTurkish},
    {"ur", SystemUtils::kLanguageUrdu},
    {"en", SystemUtils::kLanguageEnglish},
    {"pt", SystemUtils::kLanguageBrazilianPortuguese},
    {"zh", SystemUtils::kLanguageSimplifiedChinese},
};

// The system's language codes by primary language: every regional variant
// of a language gives the same value (all English is English, all
// Portuguese is Portuguese); only Chinese tells its traditional script apart.
constexpr LocalePrefix kSystemLanguages[] = {
    {"sq", SystemUtils::kLanguageAlbanian},
    {"ar", SystemUtils::kLanguageArabic},
    {"id", SystemUtils::kLanguageIndonesian},
    {"in", SystemUtils::kLanguageIndonesian},
    {"bg", SystemUtils::kLanguageBulgarian},
    {"ca", SystemUtils::kLanguageCatalan},
    {"zh", SystemUtils::kLanguageSimplifiedChinese},
    {"cs", SystemUtils::kLanguageCzech},
    {"da", SystemUtils::kLanguageDanish},
    {"nl", SystemUtils::kLanguageDutch},
    {"en", SystemUtils::kLanguageEnglish},
    {"fi", SystemUtils::kLanguageFinnish},
    {"fr", SystemUtils::kLanguageFrench},
    {"de", SystemUtils::kLanguageGerman},
    {"el", SystemUtils::kLanguageGreek},
    {"he", SystemUtils::kLanguageHebrew},
    {"iw", SystemUtils::kLanguageHebrew},
    {"hu", SystemUtils::kLanguageHungarian},
    {"is", SystemUtils::kLanguageIcelandic},
    {"it", SystemUtils::kLanguageItalian},
    {"ja", SystemUtils::kLanguageJapanese},
    {"ko", SystemUtils::kLanguageKorean},
    {"no", SystemUtils::kLanguageNorwegian},
    {"nb", SystemUtils::kLanguageNorwegian},
    {"nn", SystemUtils::kLanguageNorwegian},
    {"pl", SystemUtils::kLanguagePolish},
    {"pt", SystemUtils::kLanguagePortuguese},
    {"rm", SystemUtils::kLanguageRomansh},
    {"ro", SystemUtils::kLanguageRomanian},
    {"ru", SystemUtils::kLanguageRussian},
    {"hr", SystemUtils::kLanguageSerboCroatian},
    {"sr", SystemUtils::kLanguageSerboCroatian},
    {"bs", SystemUtils::kLanguageSerboCroatian},
    {"sk", SystemUtils::kLanguageSlovak},
    {"es", SystemUtils::kLanguageSpanish},
    {"sv", SystemUtils::kLanguageSwedish},
    {"th", SystemUtils::kLanguageThai},
    {"tr", SystemUtils::kLanguageTurkish},
    {"ur", SystemUtils::kLanguageUrdu},
};

// The user's locale as the C library resolves message texts.
char const *GetUserLocale()
{
    for (char const *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (char const *value = GetEnvironment(name))
            return value;
    }
    return nullptr;
}

// A locale such as "zh_TW.UTF-8" or "pt_BR" through the primary language
// table; "C" and "POSIX" have no language.
SystemUtils::Language LanguageOfSystemLocale(char const *locale)
{
    if (locale == nullptr)
        return SystemUtils::kLanguageUnknown;
    size_t n = strcspn(locale, "_-.@");
    if (n < 2 || n > 3)
        return SystemUtils::kLanguageUnknown;
    char code[4] = {};
    for (size_t i = 0; i < n; ++i)
        code[i] = char(tolower(static_cast<unsigned char>(locale[i])));
    for (LocalePrefix const &entry : kSystemLanguages) {
        if (strcmp(code, entry.sPrefix) != 0)
            continue;
        if (entry.eLanguage == SystemUtils::kLanguageSimplifiedChinese &&
            (locale[n] == '_' || locale[n] == '-')) {
            char const *region = locale + n + 1;
            if (strncasecmp(region, "TW", 2) == 0 || strncasecmp(region, "Hant", 4) == 0)
                return SystemUtils::kLanguageTraditionalChinese;
        }
        return entry.eLanguage;
    }
    return SystemUtils::kLanguageUnknown;
}

// The folder that stands for "/" when the kernel's system folders (/sys)
// are read; tests point it at a made-up tree.
char aSystemUtilsRoot[SystemUtils::kFolderSize] = {};

void SystemUtilsPath(char *out, size_t size, char const *format, ...)
{
    char path[SystemUtils::kFolderSize];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(path, sizeof(path), format, arguments);
    va_end(arguments);
    snprintf(out, size, "%.300s%.200s", aSystemUtilsRoot, path);
}

// The largest prefetchable memory window of a PCI device, from its
// "resource" file (one "start end flags" line per window): where a
// driver does not report its video memory, this window is the card's.
uint64_t ReadLargestPrefetchableWindow(char const *path)
{
    constexpr uint64_t kMemoryWindow = 0x200;
    constexpr uint64_t kPrefetchable = 0x2000;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return 0;
    uint64_t largest = 0;
    unsigned long long start = 0, end = 0, flags = 0;
    while (fscanf(file, "%llx %llx %llx", &start, &end, &flags) == 3) {
        if ((flags & kMemoryWindow) != 0 && (flags & kPrefetchable) != 0 && end > start &&
            end - start + 1 > largest)
            largest = end - start + 1;
    }
    fclose(file);
    return largest;
}

// The video card's memory, in bytes: what the driver reports (AMD's
// drivers write "mem_info_vram_total", Intel's discrete cards
// "lmem_total_bytes"), else the card's largest prefetchable window.
uint64_t ReadVideoMemory()
{
    for (int card = 0; card < kMaxVideoCards; ++card) {
        char path[SystemUtils::kFolderSize], line[64];
        char const *const reported[] = {"device/mem_info_vram_total", "lmem_total_bytes"};
        for (char const *file : reported) {
            SystemUtilsPath(path, sizeof(path), "/sys/class/drm/card%d/%s", card, file);
            if (ReadFirstLine(path, line, sizeof(line)) && strtoull(line, nullptr, 10) > 0)
                return strtoull(line, nullptr, 10);
        }
        SystemUtilsPath(path, sizeof(path), "/sys/class/drm/card%d/device/resource", card);
        uint64_t const window = ReadLargestPrefetchableWindow(path);
        if (window > 0)
            return window;
    }
    return 0;
}

// The version of the first video card's kernel driver: the module's own
// version when it has one (out-of-tree drivers), else the driver's name
// and the version of the kernel it was built with (drivers of the kernel
// itself carry no version of their own).
bool ReadVideoDriverVersion(char *out, size_t size)
{
    for (int card = 0; card < kMaxVideoCards; ++card) {
        char path[SystemUtils::kFolderSize], target[512];
        SystemUtilsPath(path, sizeof(path), "/sys/class/drm/card%d/device/driver", card);
        ssize_t n = readlink(path, target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        char const *driver = strrchr(target, '/');
        driver = driver != nullptr ? driver + 1 : target;
        SystemUtilsPath(path, sizeof(path), "/sys/class/drm/card%d/device/driver/module", card);
        n = readlink(path, target, sizeof(target) - 1);
        char module[128];
        snprintf(module, sizeof(module), "%.100s", driver);
        if (n > 0) {
            target[n] = '\0';
            char const *name = strrchr(target, '/');
            snprintf(module, sizeof(module), "%.100s", name != nullptr ? name + 1 : target);
        }
        SystemUtilsPath(path, sizeof(path), "/sys/module/%.60s/version", module);
        if (ReadFirstLine(path, out, size))
            return true;
        char release[128];
        SystemUtilsPath(path, sizeof(path), "/proc/sys/kernel/osrelease");
        if (ReadFirstLine(path, release, sizeof(release))) {
            snprintf(out, size, "%.100s %.120s", driver, release);
            return true;
        }
    }
    out[0] = '\0';
    return false;
}

// The clipboard of the process, used while no video system runs (a
// headless player, tests): a counted block that lives for the run.
char *&ProcessClipboard()
{
    static char *text = nullptr;
    return text;
}

bool IsVideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

bool SystemUtils::Init()
{
    bInitialized = true;
    return true;
}

void SystemUtils::Shutdown() { bInitialized = false; }

// ---------------------------------------------------------------------------
// Folders and fonts

bool SystemUtils::GetCurrentUserHomeDirectory(String &out)
{
    if (aUserHomeDirectory[0] == '\0')
        CopyWhole(aUserHomeDirectory, FindHome().GetBuffer());
    out = aUserHomeDirectory;
    return !out.IsEmpty();
}

bool SystemUtils::GetCurrentUserDocumentsDirectory(String &out)
{
    String folder;
    if (!FindUserFolder("XDG_DOCUMENTS_DIR", "Documents", folder))
        return false;
    out = folder;
    return !out.IsEmpty();
}

bool SystemUtils::GetCurrentUserPicturesDirectory(String &out)
{
    String folder;
    if (!FindUserFolder("XDG_PICTURES_DIR", "Pictures", folder))
        return false;
    out = folder;
    return !out.IsEmpty();
}

bool SystemUtils::GetCurrentUserTemporaryDirectory(String &out)
{
    if (aUserTemporaryDirectory[0] == '\0') {
        char const *folder = GetEnvironment("TEMP");
        if (folder == nullptr)
            folder = GetEnvironment("TMPDIR");
        CopyWhole(aUserTemporaryDirectory, folder != nullptr ? folder : "/tmp");
    }
    out = aUserTemporaryDirectory;
    return !out.IsEmpty();
}

void SystemUtils::SetCurrentUserCacheDirectory(String const &folder)
{
    CopyWhole(aUserCacheDirectory, folder.GetBuffer());
    size_t n = strlen(aUserCacheDirectory);
    if (n > 0 && (aUserCacheDirectory[n - 1] == '/' || aUserCacheDirectory[n - 1] == '\\'))
        aUserCacheDirectory[n - 1] = '\0';
}

bool SystemUtils::GetCurrentUserCacheDirectory(String &out)
{
    out = aUserCacheDirectory;
    return !out.IsEmpty();
}

bool SystemUtils::GetSystemFontsDirectory(String &out)
{
    if (!FileUtils::DirectoryExists(String(kSystemFontsFolder)))
        return false;
    out = kSystemFontsFolder;
    return true;
}

// TrueType files first, then collections; the system folder before the
// user's own, each searched with its sub-folders.
bool SystemUtils::GetSystemFontFilePath(String &out, String const &fontName)
{
    if (fontName.IsEmpty())
        return false;
    Array<String> folders;
    GetFontFolders(folders);
    for (char const *extension : {".ttf", ".ttc"}) {
        String fileName(fontName);
        fileName += extension;
        for (uint32_t i = 0; i < folders.GetCount(); ++i) {
            if (FindFontIn(folders[i], extension, fileName.GetBuffer(), 0, out))
                return true;
        }
    }
    return false;
}

// "Arial" where it is installed; Debian ships DejaVu as its standard face.
char const *SystemUtils::GetDefaultSystemFontName()
{
    static char const *name = nullptr;
    if (name == nullptr) {
        String path;
        name = GetSystemFontFilePath(path, String("Arial")) ? "Arial" : "DejaVuSans";
    }
    return name;
}

// ---------------------------------------------------------------------------
// Language

void SystemUtils::SetLanguage(Language language) { eLanguage = language; }

void SystemUtils::SetLanguage(char const *locale)
{
    eLanguage = kLanguageUnknown;
    if (locale == nullptr || strlen(locale) < 2)
        return;
    char text[32] = {};
    for (size_t i = 0; i + 1 < sizeof(text) && locale[i] != '\0'; ++i)
        text[i] = locale[i] == '_' ? '-' : char(tolower(static_cast<unsigned char>(locale[i])));
    if (strcmp(text, "en-gb") == 0)
        eLanguage = kLanguageBritishEnglish;
    else if (strcmp(text, "pt-pt") == 0)
        eLanguage = kLanguagePortuguese;
    else if (strcmp(text, "zh-tw") == 0 || strcmp(text, "zh-hant") == 0)
        eLanguage = kLanguageTraditionalChinese;
    if (eLanguage != kLanguageUnknown)
        return;
    for (LocalePrefix const &entry : kLocalePrefixes) {
        if (strncmp(text, entry.sPrefix, 2) == 0) {
            eLanguage = entry.eLanguage;
            return;
        }
    }
}

SystemUtils::Language SystemUtils::GetLanguage()
{
    if (eLanguage == kLanguageUnknown)
        eLanguage = LanguageOfSystemLocale(GetUserLocale());
    return eLanguage;
}

// ---------------------------------------------------------------------------
// Time and version

bool SystemUtils::GetLocalTime(LocalTime &time)
{
    time_t now = ::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    time.iYear = uint16_t(local.tm_year);
    time.iMonth = uint16_t(local.tm_mon);
    time.iDayOfWeek = uint16_t(local.tm_wday);
    time.iDay = uint16_t(local.tm_mday);
    time.iHour = uint16_t(local.tm_hour);
    time.iMinute = uint16_t(local.tm_min);
    time.iSecond = uint16_t(local.tm_sec);
    time.iMillisecond = 0;
    return true;
}

uint64_t SystemUtils::GetTimestamp()
{
    time_t now = ::time(nullptr);
    return now < 0 ? 0 : uint64_t(now);
}

// The kernel's release "6.1.0-13-amd64" gives 6, 1 and 0.
bool SystemUtils::GetVersion(unsigned &major, unsigned &minor, unsigned &third)
{
    utsname names;
    if (uname(&names) != 0)
        return false;
    unsigned numbers[3] = {0, 0, 0};
    char const *text = names.release;
    for (unsigned &number : numbers) {
        char *end = nullptr;
        number = unsigned(strtoul(text, &end, 10));
        if (end == text || *end != '.') {
            text = end;
            break;
        }
        text = end + 1;
    }
    major = numbers[0];
    minor = numbers[1];
    third = numbers[2];
    return true;
}

// The system's name and kernel release, such as "Linux 6.1.0-13-amd64".
char const *SystemUtils::GetVersionString()
{
    static char text[kTextSize];
    utsname names;
    if (uname(&names) != 0)
        return nullptr;
    snprintf(text, sizeof(text), "%s %s", names.sysname, names.release);
    return text;
}

void SystemUtils::SetVersionString(char const *text)
{
    if (text != nullptr)
        CopyCut(aSystemVersion, text);
}

// ---------------------------------------------------------------------------
// Device

// The machine's identity is the digest of a marker and the system's machine
// id, so the raw id never leaves the machine.
char const *SystemUtils::GetDeviceUniqueIdentifier()
{
    if (aDeviceUniqueIdentifier[0] != '\0')
        return aDeviceUniqueIdentifier;
    char machineID[kTextSize];
    if (ReadFirstLine("/etc/machine-id", machineID, sizeof(machineID)) ||
        ReadFirstLine("/var/lib/dbus/machine-id", machineID, sizeof(machineID)))
        SetDeviceUniqueIdentifier(machineID);
    return aDeviceUniqueIdentifier;
}

void SystemUtils::SetDeviceUniqueIdentifier(char const *text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    String source(kDeviceIdentifierMarker);
    source += text;
    CopyCut(aDeviceUniqueIdentifier, Md5::Compute(source).GetBuffer());
}

char const *SystemUtils::GetDeviceModel()
{
    // The firmware's product name, or the model that boards without one
    // (most ARM machines) give in their device tree.
    char path[kFolderSize];
    char const *const sources[] = {"/sys/class/dmi/id/product_name", "/sys/firmware/devicetree/base/model"};
    for (char const *source : sources) {
        if (aDeviceModel[0] != '\0')
            break;
        SystemUtilsPath(path, sizeof(path), "%s", source);
        ReadFirstLine(path, aDeviceModel, sizeof(aDeviceModel));
    }
    return aDeviceModel;
}

void SystemUtils::SetDeviceModel(char const *text)
{
    if (text != nullptr)
        CopyCut(aDeviceModel, text);
}

char const *SystemUtils::GetDeviceName()
{
    if (aDeviceName[0] != '\0')
        return aDeviceName;
    char const *name = GetEnvironment("USERDOMAIN");
    if (name == nullptr)
        name = GetEnvironment("COMPUTERNAME");
    char host[kTextSize] = {};
    if (name == nullptr && gethostname(host, sizeof(host) - 1) == 0)
        name = host;
    CopyCut(aDeviceName, name, kMaxNameLength);
    return aDeviceName;
}

void SystemUtils::SetDeviceName(char const *text)
{
    if (text != nullptr)
        CopyCut(aDeviceName, text);
}

uint32_t SystemUtils::GetDeviceProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? uint32_t(count) : 1;
}

void SystemUtils::SetSystemFolderRoot(char const *root)
{
    CopyCut(aSystemUtilsRoot, root != nullptr ? root : "");
    aDeviceModel[0] = '\0';
    iVideoMemorySize = 0;
    aVideoDriverVersion[0] = '\0';
}

uint32_t SystemUtils::GetDeviceVideoMemorySize()
{
    if (iVideoMemorySize == 0)
        iVideoMemorySize = uint32_t(ReadVideoMemory() >> 20);
    return iVideoMemorySize;
}

char const *SystemUtils::GetDeviceVideoDriverVersionString()
{
    if (aVideoDriverVersion[0] == '\0')
        ReadVideoDriverVersion(aVideoDriverVersion, sizeof(aVideoDriverVersion));
    return aVideoDriverVersion;
}

// ---------------------------------------------------------------------------
// Screen saver and clipboard

// The screen saver is held off through the video system for as long as the
// program runs; no user setting is changed, so nothing outlives a crash.
// The video system turns the screen saver off when it starts unless told
// otherwise: the hint makes a later start follow the lock too, so the
// screen stays awake only while the lock is held.
void SystemUtils::SetWakeLock(bool lock)
{
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, lock ? "0" : "1");
    if (IsVideoRunning()) {
        if (lock)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    bWakeLock = lock;
}

bool SystemUtils::GetWakeLock() { return bWakeLock; }

void SystemUtils::SetClipboardText(String const &text)
{
    if (text.IsEmpty())
        return;
    if (IsVideoRunning()) {
        SDL_SetClipboardText(text.GetBuffer());
        return;
    }
    char *&clipboard = ProcessClipboard();
    char *copy = nullptr;
    if (!Memory::AllocArray(text.GetLength() + 1, copy))
        return;
    memcpy(copy, text.GetBuffer(), text.GetLength() + 1);
    if (clipboard != nullptr)
        Memory::FreeArray(clipboard);
    clipboard = copy;
}

bool SystemUtils::GetClipboardText(String &out)
{
    out.Empty();
    if (IsVideoRunning()) {
        if (SDL_HasClipboardText()) {
            char *text = SDL_GetClipboardText();
            out = text;
            SDL_free(text);
        }
    } else if (ProcessClipboard() != nullptr) {
        out = ProcessClipboard();
    }
    return !out.IsEmpty();
}

// ---------------------------------------------------------------------------
// Build text and host values

char const *SystemUtils::GetEngineBuildString() { return GetBuildString(__DATE__, __TIME__); }

char const *SystemUtils::GetBuildString(char const *date, char const *time)
{
    static constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static thread_local char text[kBuildStringLength + 1];
    memset(text, ' ', kBuildStringLength);
    text[kBuildStringLength] = '\0';
    if (date == nullptr || time == nullptr || strlen(date) < 11 || strlen(time) < 8)
        return text;
    memcpy(text, date + 7, 4);
    for (int month = 0; month < 12; ++month) {
        if (strncmp(date, kMonths[month], 3) == 0) {
            text[4] = char('0' + (month + 1) / 10);
            text[5] = char('0' + (month + 1) % 10);
        }
    }
    memcpy(text + 6, date + 4, 2);
    text[8] = '.';
    memcpy(text + 9, time, 2);
    memcpy(text + 11, time + 3, 2);
    memcpy(text + 13, time + 6, 2);
    for (uint32_t i = 0; i < kBuildStringLength; ++i) {
        if (text[i] == ' ')
            text[i] = '0';
    }
    return text;
}

void *SystemUtils::GetJavaVM() { return pJavaVM; }

void SystemUtils::SetJavaVM(void *vm) { pJavaVM = vm; }

void *SystemUtils::GetNaClModuleInstance() { return pNaClModuleInstance; }

void SystemUtils::SetNaClModuleInstance(void *instance) { pNaClModuleInstance = instance; }

void *SystemUtils::GetSPURSInstance() { return pSPURSInstance; }

char const *SystemUtils::GetBlackBerryWindowGroupID() { return aBlackBerryWindowGroupID; }

} // namespace Tovarin::EngineCore
