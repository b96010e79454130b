#pragma once

#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;
class LocationManager;
class String;
class Vector3;

// What the system package and its native face share: the graphics
// adapter's capabilities, the kind of client, the display, the device
// identity handed to games, user folders, file searches into script tables
// and the local date and time.
namespace SystemOps {

// The engine's values of the operating system a game runs on.
inline constexpr uint32_t kOSTypeLinux = 4;
// What getClientType answers.
inline constexpr uint32_t kClientTypeStandalone = 0;
inline constexpr uint32_t kClientTypeEmbedded = 1;
inline constexpr uint32_t kClientTypeEditor = 2;
// The highest GPU capability number scripts may ask about.
inline constexpr uint32_t kLastGPUCapability = 20;

// The kernel's graphics device when it is initialised; null otherwise.
GFXDevice *GetInitializedGFXDevice();
LocationManager *GetLocationManager();

// The two faces judge ambient occlusion and colour grading by different
// flags: scripts by what the passes draw with (several targets read from
// the depth texture; the fragment programs), plug-ins by the device's
// features (several draw buffers; 3D textures for the grading table).
enum GPUCapabilityRule
{
    kScriptCapabilityRule,
    kNativeCapabilityRule,
};

// Whether the initialised graphics device offers capability `capability`
// (0 hardware rendering ... 20 colour grading) by the face's rule; false
// past 20 or without a device.
bool HasGPUCapability(uint32_t capability, GPUCapabilityRule rule);

// kClientTypeEditor for an authoring kernel, kClientTypeEmbedded for a
// player embedded in a host, kClientTypeStandalone otherwise.
uint32_t GetClientType();

// The graphics device's display modes: their count (0 without a device),
// and the size of the mode at `index`, false when the index is not below
// the count.
uint32_t GetSupportedDisplayModeCount();
bool GetSupportedDisplayModeAt(uint32_t index, uint16_t &width, uint16_t &height);
// The display's pixel aspect ratio and density; 0 without a device.
float GetDisplayPixelAspectRatio();
uint32_t GetDisplayPixelDensity();

// The client's configuration value of that name; null when it has none.
String const *GetClientConfigString(String const &name);

// The last location and headings the host fed while their updates are
// enabled; (0, 0, 0) and -1 otherwise.
Vector3 GetLastKnownLocation();
float GetLastKnownHeading(bool trueHeading);

// The primary display's current size; false when it cannot be read.
bool GetCurrentScreenResolution(uint16_t &width, uint16_t &height);

// The machine's identifier mixed with the current game's name, so that two
// games never see the same value for one machine; "" when the machine has
// no identifier.
String GetDeviceUniqueIdentifier();

// The folders with every '\' turned into '/'; "" when unknown.
String GetHomeDirectory();
String GetDocumentsDirectory();
String GetPicturesDirectory();

// Appends the names of the files of `directory` that match `filter` (or of
// its sub-folders) to the table as strings, in the search's order; the
// search's success (true when nothing matched, false when the folder
// cannot be read). Nothing is appended without a table.
bool FindFiles(AIVariable::Table *table, char const *directory, char const *filter);
bool FindDirectories(AIVariable::Table *table, char const *directory);

// Free space for the caller on the folder's volume, in KiB (low 32 bits).
bool GetDirectoryFreeSpace(char const *directory, uint32_t &kib);

// The local date and time fields, all 0 when the local time is unknown:
// the year in full, month 0 to 11, day of week 0 (Sunday) to 6, day of
// the month, and seconds since midnight.
struct LocalDate
{
    uint32_t iYear = 0;
    uint32_t iMonth = 0;
    uint32_t iDayOfWeek = 0;
    uint32_t iDayOfMonth = 0;
    uint32_t iTimeOfDay = 0;
};
LocalDate GetLocalDate();

// The current time in seconds since 1970-01-01 UTC as decimal text, the
// whole count (past 2038 too).
String GetUnixTimestampString();
String FormatUnixTimestamp(uint64_t seconds);

} // namespace SystemOps

} // namespace Tovarin::EngineCore
