#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::ClientCore {

using EngineCore::String;

// Small system queries of the player client: cache file names, the user's
// data folders, the current game's folder name, texts that describe the
// machine in the log and to the options pack, and the proxy settings. Text
// queries never fail: they give "N/A" (or an empty text where stated).

// "%.8x%.8x1" of the CRC-32 of the first half of the text (rounded down) and
// of the rest; a one-character text is all first half.
String BuildCacheFileName(String const &text);

// The current game's folder name, kept process-wide (an empty text keeps
// none).
void SetGameFolderName(String const &name);
String GetGameFolderName();

// From /proc/cpuinfo: the model name and clock of processor `index`; "N/A"
// when there is no such processor.
String GetProcessorName(int index);
String GetProcessorSpeedText(int index);
// The same read from a cpuinfo text.
String GetProcessorNameFromCpuInfo(char const *cpuInfo, int index);
String GetProcessorSpeedTextFromCpuInfo(char const *cpuInfo, int index);

// Total physical memory as "%ldMB", rounded up to whole MiB.
String GetMemorySizeText();
String GetMemorySizeText(uint64_t totalBytes);

// What the system tells of its version. Windows systems fill the version
// numbers, service-pack text, product type and suite bits (or the product
// options text when only the basic record could be read); Linux fills the
// kernel's name and release and the distribution's name.
struct OSVersionRecord
{
    enum Platform : uint8_t
    {
        kPlatformWin32s,
        kPlatformWindows9x,
        kPlatformWindowsNT,
        kPlatformLinux,
        kPlatformOther,
    };
    enum ProductType : uint8_t
    {
        kProductWorkstation = 1,
        kProductDomainController = 2,
        kProductServer = 3,
    };
    static constexpr uint16_t kSuiteEnterprise = 0x0002;
    static constexpr uint16_t kSuiteDatacenter = 0x0080;
    static constexpr uint16_t kSuitePersonal = 0x0200;
    static constexpr uint16_t kSuiteBlade = 0x0400;

    bool bRead = false; // false: no version record could be read
    bool bExtended = false;
    Platform ePlatform = kPlatformOther;
    uint32_t iMajor = 0;
    uint32_t iMinor = 0;
    String sServicePack;
    uint8_t iProductType = 0;
    uint16_t iSuiteMask = 0;
    bool bProductOptionsRead = false;
    String sProductOptions;
    String sSystemName;
    String sRelease;
    String sDistribution;
};

// The operating system's name for a version record, "N/A" when it has none.
String BuildOperatingSystemName(OSVersionRecord const &record);
// The record of the running system.
OSVersionRecord ReadOperatingSystemVersion();
String GetOperatingSystemName();

// "%i x %i, %i bits %dhtz" of the current display mode; "N/A" when the
// window system is not running.
String GetDisplayModeText();
String FormatDisplayModeText(int width, int height, int bitsPerPixel, int refreshRate);

// The user's data folder (LOCALAPPDATA, else APPDATA, else XDG_DATA_HOME,
// else ~/.local/share) followed by "/Quillmere/Player/" or "/Quillmere/";
// empty when the user has no such folder.
String GetPlayerDataFolder();
String GetMakerDataFolder();

// The player leaves the system's accessibility settings alone: nothing is
// stored.
void SetStickyKeysFlags();

// The user's SOCKS proxy: true when one is configured, with its host and
// port. The setting comes from ALL_PROXY (or all_proxy, http_proxy,
// HTTP_PROXY); a "socks4://host:port" address becomes "socks=host:port".
bool ReadProxySettings(int &port, String &host);
// The proxy server text as the system stores it: "host:port", or a list of
// "protocol=host:port" entries separated by ";" of which "socks=" counts.
// Always true (the proxy is enabled); host and port stay unchanged when a
// list has no usable socks entry.
bool ParseProxyServerText(char const *text, int &port, String &host);
// The proxy server text for an environment value such as
// "socks4://user@gw:1080" ("socks=gw:1080") or "http://gw:3128/" ("gw:3128").
String ProxyServerTextFromEnvironment(char const *value);

} // namespace Tovarin::ClientCore
