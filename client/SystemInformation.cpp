/*
 * Gathers facts about the machine and the user's setup from /proc, environment variables, uname,
 * sysinfo and SDL, and turns them into short texts. Several queries have two layers: one function
 * fetches the raw text or record and another parses or formats it, so the second also works on
 * data handed in by a caller. Missing data becomes "N/A", an empty text or a false result. The
 * game folder name is the one piece of state kept between calls; the other queries read their
 * source afresh each time.
 */
#include "client/SystemInformation.h"

#include "foundation/Crc32.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace Tovarin::ClientCore {

using EngineCore::Crc32;

namespace {

constexpr char const kNotAvailable[] = "N/A";
constexpr char const kCpuInfoPath[] = "/proc/cpuinfo";
constexpr char const kOSReleasePath[] = "/etc/os-release";
constexpr char const kPlayerFolder[] = "/Quillmere/Player/";
constexpr char const kMakerFolder[] = "/Quillmere/";
constexpr int kDefaultProxyPort = 3128;
constexpr uint64_t kBytesPerMiB = 1024 * 1024;

// Reads a whole text file (files under /proc report no size).
String ReadTextFile(char const *path)
{
    // A file that cannot be opened gives an empty text, just as an empty file does, so callers
    // simply parse nothing and need no error branch.
    String text;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.AddData(uint32_t(n), chunk);
    fclose(file);
    return text;
}

// The name sits in a function-local static built at the first call, so it exists even when another
// static initialiser asks for it. The setter and getter share it through the returned reference.
String &GameFolderName()
{
    static String name;
    return name;
}

// Finds `field` in the block of processor `index` of a cpuinfo text. False
// when there is no such processor; `value` stays empty when the processor
// has no such field.
bool FindCpuInfoField(char const *cpuInfo, int index, char const *field, String &value)
{
    // Each "processor" line sets `current`, so a field counts only while the walk is inside the
    // wanted block. For index 1 the "model name" after processor 0 is passed over and the one
    // after processor 1 is returned.
    bool found = false;
    int current = -1;
    for (char const *line = cpuInfo; line != nullptr && *line != '\0';) {
        char const *end = strchr(line, '\n');
        size_t length = end != nullptr ? size_t(end - line) : strlen(line);
        char const *colon = static_cast<char const *>(memchr(line, ':', length));
        if (colon != nullptr) {
            size_t keyLength = size_t(colon - line);
            // Keys are padded with blanks or tabs before the colon; without this trim the exact
            // comparison below would fail.
            while (keyLength > 0 && (line[keyLength - 1] == ' ' || line[keyLength - 1] == '\t'))
                --keyLength;
            char const *text = colon + 1;
            while (text < line + length && (*text == ' ' || *text == '\t'))
                ++text;
            String fieldValue;
            fieldValue.AddData(uint32_t(line + length - text), text);
            // Comparing the lengths first makes the match exact, so a longer key that merely
            // starts with the wanted name is not taken.
            if (keyLength == strlen("processor") && strncmp(line, "processor", keyLength) == 0) {
                current = atoi(fieldValue.GetBuffer());
                found = found || current == index;
            } else if (current == index && keyLength == strlen(field) &&
                       strncmp(line, field, keyLength) == 0) {
                value = fieldValue;
                return true;
            }
        }
        // The last line may have no newline; null then ends the loop.
        line = end != nullptr ? end + 1 : nullptr;
    }
    return found;
}

// The second character of the service-pack text tells the release: version 4.10 with " A" becomes
// "Microsoft Windows 98 SE ". An unlisted version adds nothing, which BuildOperatingSystemName
// turns into "N/A".
void AppendWindows9xName(OSVersionRecord const &r, String &name)
{
    char marker = r.sServicePack.GetAt(1);
    if (r.iMajor == 4 && r.iMinor == 0) {
        name += "Microsoft Windows 95 ";
        if (marker == 'C' || marker == 'B')
            name += "OSR2 ";
    } else if (r.iMajor == 4 && r.iMinor == 10) {
        name += "Microsoft Windows 98 ";
        if (marker == 'A')
            name += "SE ";
    } else if (r.iMajor == 4 && r.iMinor == 90) {
        name += "Microsoft Windows Millenium Edition";
    }
}

// Major and minor must both match a table row. Other versions up to major 4 share the NT name and
// newer unlisted ones give an empty text.
char const *GetWindowsNTVersionName(uint32_t major, uint32_t minor)
{
    struct Version
    {
        uint32_t iMajor;
        uint32_t iMinor;
        char const *sName;
    };
    static constexpr Version kVersions[] = {
        {6, 2, "Microsoft Windows 8 "},     {6, 1, "Microsoft Windows Seven "},
        {6, 0, "Microsoft Windows Vista "}, {5, 2, "Microsoft Windows Server 2003 "},
        {5, 1, "Microsoft Windows XP "},    {5, 0, "Microsoft Windows 2000 "},
    };
    for (Version const &v : kVersions) {
        if (v.iMajor == major && v.iMinor == minor)
            return v.sName;
    }
    return major <= 4 ? "Microsoft Windows NT " : "";
}

// Datacenter is tested before Enterprise because a mask may hold both bits: 0x0082 gives the
// Datacenter name.
char const *GetServerEdition(OSVersionRecord const &r)
{
    bool datacenter = (r.iSuiteMask & OSVersionRecord::kSuiteDatacenter) != 0;
    bool enterprise = (r.iSuiteMask & OSVersionRecord::kSuiteEnterprise) != 0;
    if (r.iMajor == 5 && r.iMinor == 2) {
        if (datacenter)
            return "Datacenter Edition ";
        if (enterprise)
            return "Enterprise Edition ";
        // This compares the whole mask, not one bit, so it holds only when no other suite bit is
        // set.
        if (r.iSuiteMask == OSVersionRecord::kSuiteBlade)
            return "Web Edition ";
        return "Standard Edition ";
    }
    if (r.iMajor == 5 && r.iMinor == 0) {
        if (datacenter)
            return "Datacenter Server ";
        if (enterprise)
            return "Advanced Server ";
        return "Server ";
    }
    return enterprise ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
}

// The edition of an NT system; false when it cannot be told at all.
bool AppendWindowsNTEdition(OSVersionRecord const &r, String &name)
{
    // The extended record decides by product type and suite bits, the basic one by the product
    // options text. False comes back only when neither was read, and the caller then drops the
    // version name too. An unknown type or options text adds nothing but still returns true.
    if (r.bExtended) {
        if (r.iProductType == OSVersionRecord::kProductWorkstation) {
            if (r.iMajor == 4)
                name += "Workstation 4.0 ";
            else if ((r.iSuiteMask & OSVersionRecord::kSuitePersonal) != 0)
                name += "Home Edition ";
        } else if (r.iProductType == OSVersionRecord::kProductServer ||
                   r.iProductType == OSVersionRecord::kProductDomainController) {
            name += GetServerEdition(r);
        }
        return true;
    }
    if (!r.bProductOptionsRead)
        return false;
    char const *options = r.sProductOptions.GetBuffer();
    if (strcasecmp(options, "WINNT") == 0)
        name += "Workstation ";
    else if (strcasecmp(options, "LANMANNT") == 0)
        name += "Server ";
    else if (strcasecmp(options, "SERVERNT") == 0)
        name += "Advanced Server ";
    return true;
}

// Separators are added only after something is already there: "Linux", "6.1.0" and "Example 1"
// give "Linux 6.1.0, Example 1", while a lone distribution gets no leading comma.
void AppendLinuxName(OSVersionRecord const &r, String &name)
{
    name += r.sSystemName;
    if (!r.sRelease.IsEmpty()) {
        if (!name.IsEmpty())
            name += ' ';
        name += r.sRelease;
    }
    if (!r.sDistribution.IsEmpty()) {
        if (!name.IsEmpty())
            name += ", ";
        name += r.sDistribution;
    }
}

// PRETTY_NAME of an os-release text, without its quotes.
String GetDistributionName(char const *osRelease)
{
    String name;
    char const *line = strstr(osRelease, "PRETTY_NAME=");
    if (line == nullptr || (line != osRelease && line[-1] != '\n'))
        return name;
    line += strlen("PRETTY_NAME=");
    size_t length = strcspn(line, "\n");
    // The length must be at least 2, since a lone quote would count as both ends and subtracting 2
    // would wrap the unsigned length. A quoted name of 12 characters goes from 14 to 12.
    if (length >= 2 && (line[0] == '"' || line[0] == '\'') && line[length - 1] == line[0]) {
        ++line;
        length -= 2;
    }
    name.AddData(uint32_t(length), line);
    return name;
}

// The first variable that is set and not empty wins. HOME is asked only when none is, and without
// it the result is empty.
String GetUserDataFolder()
{
    String folder;
    for (char const *variable : {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME"}) {
        char const *value = getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            folder = value;
            break;
        }
    }
    if (folder.IsEmpty()) {
        char const *home = getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return folder;
        folder = home;
        folder += "/.local/share";
    }
    // The suffixes start with a slash, so "/data/" is cut to "/data" to avoid a double one.
    folder.TrimRight("/");
    return folder;
}

String DataFolderWith(char const *suffix)
{
    String folder = GetUserDataFolder();
    // Adding the suffix to an empty folder would make a path at the root of the file system.
    if (folder.IsEmpty())
        return folder;
    folder += suffix;
    return folder;
}

// The integer at the start of a text (0 when none), as the registry value's
// text is read.
int ParsePort(char const *text, size_t length)
{
    // The text need not end at `length`, as a list entry can be followed by ";" and more entries.
    // At most 15 characters go into the zeroed buffer, which leaves a terminator for atoi.
    char digits[16] = {};
    size_t n = length < sizeof(digits) - 1 ? length : sizeof(digits) - 1;
    memcpy(digits, text, n);
    return atoi(digits);
}

} // namespace

// Both checksums start from 0, so each half is hashed on its own. A text of 5 characters is split
// into 2 and 3; an empty one leaves both at 0. The final "1" in the format is a literal, giving 17
// characters in all.
String BuildCacheFileName(String const &text)
{
    uint32_t length = text.GetLength();
    char const *chars = text.GetBuffer();
    uint32_t first = 0;
    uint32_t second = 0;
    if (length == 1) {
        first = Crc32::Compute(length, chars, 0);
    } else if (length > 1) {
        uint32_t half = length / 2;
        first = Crc32::Compute(half, chars, 0);
        second = Crc32::Compute(length - half, chars + half, 0);
    }
    String name;
    name.Format("%.8x%.8x1", first, second);
    return name;
}

void SetGameFolderName(String const &name) { GameFolderName() = name.IsEmpty() ? String() : name; }

String GetGameFolderName() { return GameFolderName(); }

// A processor that exists but has no "model name" line gives an empty text, not "N/A", because
// FindCpuInfoField still returns true.
String GetProcessorNameFromCpuInfo(char const *cpuInfo, int index)
{
    String value;
    return FindCpuInfoField(cpuInfo, index, "model name", value) ? value : String(kNotAvailable);
}

String GetProcessorSpeedTextFromCpuInfo(char const *cpuInfo, int index)
{
    String value;
    if (!FindCpuInfoField(cpuInfo, index, "cpu MHz", value))
        return String(kNotAvailable);
    String text;
    // The fraction is cut off, not rounded: "2399.998" gives "2399 MHz".
    text.Format("%i MHz", int(atof(value.GetBuffer())));
    return text;
}

String GetProcessorName(int index)
{
    // The temporary text lives until the whole expression ends, so its buffer is valid during the
    // parse. Storing only the pointer first would leave it dangling.
    return GetProcessorNameFromCpuInfo(ReadTextFile(kCpuInfoPath).GetBuffer(), index);
}

String GetProcessorSpeedText(int index)
{
    return GetProcessorSpeedTextFromCpuInfo(ReadTextFile(kCpuInfoPath).GetBuffer(), index);
}

String GetMemorySizeText(uint64_t totalBytes)
{
    String text;
    // Adding one byte less than a MiB before dividing rounds up: 1048577 bytes give "2MB", and 0
    // stays "0MB".
    text.Format("%ldMB", long((totalBytes + kBytesPerMiB - 1) / kBytesPerMiB));
    return text;
}

String GetMemorySizeText()
{
    struct sysinfo info = {};
    if (sysinfo(&info) != 0)
        return GetMemorySizeText(0);
    // The kernel counts totalram in units of mem_unit bytes; widening first keeps the product in
    // 64 bits.
    return GetMemorySizeText(uint64_t(info.totalram) * info.mem_unit);
}

String BuildOperatingSystemName(OSVersionRecord const &record)
{
    if (!record.bRead)
        return String(kNotAvailable);
    String name;
    switch (record.ePlatform) {
    case OSVersionRecord::kPlatformWin32s:
        name = "Microsoft Win32s\n";
        break;
    case OSVersionRecord::kPlatformWindows9x:
        AppendWindows9xName(record, name);
        break;
    case OSVersionRecord::kPlatformWindowsNT:
        name = GetWindowsNTVersionName(record.iMajor, record.iMinor);
        if (!AppendWindowsNTEdition(record, name))
            return String(kNotAvailable);
        name += record.sServicePack;
        break;
    case OSVersionRecord::kPlatformLinux:
        AppendLinuxName(record, name);
        break;
    default:
        break;
    }
    // Platforms and versions that added no text end here as "N/A".
    return name.IsEmpty() ? String(kNotAvailable) : name;
}

OSVersionRecord ReadOperatingSystemVersion()
{
    // The record starts with bRead false, so returning it after a failed uname makes the name
    // "N/A".
    OSVersionRecord record;
    struct utsname names = {};
    if (uname(&names) != 0)
        return record;
    record.bRead = true;
    record.ePlatform = OSVersionRecord::kPlatformLinux;
    record.sSystemName = names.sysname;
    record.sRelease = names.release;
    record.sDistribution = GetDistributionName(ReadTextFile(kOSReleasePath).GetBuffer());
    return record;
}

String GetOperatingSystemName() { return BuildOperatingSystemName(ReadOperatingSystemVersion()); }

String FormatDisplayModeText(int width, int height, int bitsPerPixel, int refreshRate)
{
    String text;
    text.Format("%i x %i, %i bits %dhtz", width, height, bitsPerPixel, refreshRate);
    return text;
}

String GetDisplayModeText()
{
    // Only asks a running window system; the query never starts one.
    SDL_DisplayMode mode;
    // The order matters: SDL is asked for display 0 only once its video part is running, and
    // `mode` is read only after that call succeeded.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetCurrentDisplayMode(0, &mode) != 0)
        return String(kNotAvailable);
    return FormatDisplayModeText(mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate);
}

String GetPlayerDataFolder() { return DataFolderWith(kPlayerFolder); }

String GetMakerDataFolder() { return DataFolderWith(kMakerFolder); }

void SetStickyKeysFlags() {}

bool ParseProxyServerText(char const *text, int &port, String &host)
{
    if (text == nullptr)
        text = "";
    // An '=' marks the list form. In "http=a:80;socks=gw:1080" the socks entry runs to the next
    // ";" or the end, and its first colon splits "gw" from 1080.
    if (strchr(text, '=') != nullptr) {
        char const *socks = strstr(text, "socks=");
        if (socks == nullptr)
            return true;
        char const *hostStart = socks + strlen("socks=");
        size_t entryLength = strcspn(hostStart, ";");
        // Searching only within the entry keeps a colon of a later entry from being taken as this
        // one's.
        char const *colon = static_cast<char const *>(memchr(hostStart, ':', entryLength));
        if (colon == nullptr)
            return true;
        host.Empty();
        host.AddData(uint32_t(colon - hostStart), hostStart);
        port = ParsePort(colon + 1, size_t(hostStart + entryLength - colon - 1));
        return true;
    }
    // The search starts at the second character, so a colon in first place is not taken as the end
    // of a host.
    char const *colon = text[0] != '\0' ? strchr(text + 1, ':') : nullptr;
    if (colon != nullptr) {
        host.Empty();
        host.AddData(uint32_t(colon - text), text);
        port = ParsePort(colon + 1, strlen(colon + 1));
    } else {
        host.Empty();
        port = kDefaultProxyPort;
    }
    return true;
}

String ProxyServerTextFromEnvironment(char const *value)
{
    String text;
    if (value == nullptr)
        return text;
    bool socks = false;
    if (char const *scheme = strstr(value, "://")) {
        socks = strncasecmp(value, "socks", strlen("socks")) == 0;
        value = scheme + strlen("://");
    }
    // Credentials are not used and never kept.
    size_t addressLength = strcspn(value, "/?#");
    char const *at = static_cast<char const *>(memchr(value, '@', addressLength));
    if (at != nullptr) {
        addressLength -= size_t(at + 1 - value);
        value = at + 1;
    }
    if (socks)
        text = "socks=";
    text.AddData(uint32_t(addressLength), value);
    return text;
}

bool ReadProxySettings(int &port, String &host)
{
    // The first variable that is not empty decides alone; later ones are not read even when its
    // text gives no host.
    for (char const *variable : {"ALL_PROXY", "all_proxy", "http_proxy", "HTTP_PROXY"}) {
        char const *value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return ParseProxyServerText(ProxyServerTextFromEnvironment(value).GetBuffer(), port, host);
    }
    return false;
}

} // namespace Tovarin::ClientCore
