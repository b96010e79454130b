/*
 * Answers what scripts and plug-ins ask about the graphics adapter, the display, the user's
 * folders, the clock and the host's location data. The functions keep no state of their own: they
 * start from the kernel or a static system helper and turn a missing kernel, device or manager
 * into a fallback such as false, 0, null or empty text. Capability questions need an initialised
 * device, while display questions take the device as it is. Both searches convert their paths,
 * run, and hand the names to one shared helper that fills the script table.
 */
#include "scriptapi/ops/SystemOps.h"

#include "devices/LocationManager.h"
#include "foundation/Array.h"
#include "foundation/FileUtils.h"
#include "foundation/Md5.h"
#include "foundation/String.h"
#include "foundation/SystemUtils.h"
#include "foundation/Vector3.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"
#include "platform/display/DisplaySystem.h"

namespace Tovarin::EngineCore {

namespace {

// Render to texture, fragment programs and rectangle or non-power-of-two
// textures: what the full-screen filters need.
bool SystemFilterCapability(GFXDevice const &device)
{
    GFXDeviceCaps const &caps = device.GetCaps();
    // Either texture kind will do, but the other two features are both required.
    return caps.framebufferObjects != 0 && caps.fragmentPrograms != 0 &&
           (caps.rectangleTextures != 0 || caps.npotTextures != 0);
}

// Folders as scripts see them: '/' between names.
String SystemSlashedFolder(bool found, String folder)
{
    // Whatever a failed lookup left in the folder text is dropped here.
    if (!found)
        return String();
    // The parameter is a copy, so the caller's text keeps its separators. "C:\Data\Art" becomes
    // "C:/Data/Art".
    folder.Replace('\\', '/');
    return folder;
}

// The search succeeds when the folder can be read, also when nothing in it
// matches. `nameAt(i)` gives the i-th of `count` names.
template <class NameAt>
bool SystemAppendNames(AIVariable::Table *table, bool found, String const &folder, uint32_t count,
                       NameAt nameAt)
{
    // A failed search may only mean that nothing matched; the folder's existence tells that case
    // from a real failure.
    if (!found)
        return FileUtils::DirectoryExists(folder);
    // This test follows the one above so that a caller without a table still learns whether the
    // search succeeded.
    if (table == nullptr)
        return true;
    // Room for all at once: the table's own steps grow linearly past a
    // thousand elements. A name the table has no room for is left out.
    table->Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The slot is tested before use because adding can fail even after the reserve, whose
        // result is not looked at.
        uint32_t const slot = table->AddEmpty(1, true);
        if (slot != AIVariable::Table::kInvalidIndex)
            (*table)[slot].SetStringValue(nameAt(i));
    }
    return true;
}

} // namespace

GFXDevice *SystemOps::GetInitializedGFXDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    // A device that exists but is not initialised counts as none, so callers need only one null
    // test.
    return device != nullptr && device->IsInitialized() ? device : nullptr;
}

LocationManager *SystemOps::GetLocationManager()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetLocationManager() : nullptr;
}

bool SystemOps::HasGPUCapability(uint32_t capability, GPUCapabilityRule rule)
{
    GFXDevice const *device = GetInitializedGFXDevice();
    // 20 passes and 21 is refused; without the upper bound, larger numbers would reach the default
    // case and be answered as filters.
    if (device == nullptr || capability > kLastGPUCapability)
        return false;
    GFXDeviceCaps const &caps = device->GetCaps();
    bool const renderToTexture = caps.framebufferObjects != 0;
    bool const textures = caps.rectangleTextures != 0 || caps.npotTextures != 0;
    switch (capability) {
    case 0:
        return caps.hardwareRendering != 0;
    case 1:
        return caps.vertexPrograms != 0;
    case 2:
        return caps.fragmentPrograms != 0;
    case 5:
        return renderToTexture && caps.shadowCompare != 0;
    // These three read scene depth from a texture, so multisampling rules them out even on a
    // device that has every other feature.
    case 7:
    case 11:
    case 13:
        return renderToTexture && caps.fragmentPrograms != 0 && caps.depthTextures != 0 &&
               caps.depthEffects != 0 && textures && !device->UseMultiSampling();
    case 9:
        return caps.occlusionQueries != 0;
    // Non-power-of-two textures are no substitute here: only rectangle textures count, and only
    // with the OpenGL driver.
    case 14:
        return device->GetDriver() == GFXDevice::kDriverOpenGL && caps.fragmentPrograms != 0 &&
               caps.rectangleTextures != 0;
    case 16:
        return caps.anisotropicFiltering != 0;
    case 18:
        // The ambient occlusion pass draws into several targets at once;
        // scripts also ask for the depth texture it reads.
        if (rule == kScriptCapabilityRule && (caps.depthTextures == 0 || caps.depthEffects == 0))
            return false;
        // With draw buffers and the filter features but no depth textures, scripts have already
        // been told false above, while plug-ins get true here.
        return caps.drawBuffers != 0 && SystemFilterCapability(*device);
    case 20:
        // Colour grading reads its table from a 3D texture, which plug-ins
        // ask for.
        if (rule == kNativeCapabilityRule && caps.volumeTextures == 0)
            return false;
        return SystemFilterCapability(*device);
    default:
        // 3, 4, 6, 8, 10, 12, 15, 17 and 19: the full-screen filters.
        return SystemFilterCapability(*device);
    }
}

uint32_t SystemOps::GetClientType()
{
    Kernel const *kernel = Kernel::GetInstance();
    if (kernel == nullptr)
        return kClientTypeStandalone;
    // Authoring is tested first, so such a kernel answers editor whatever its client type says.
    if (kernel->GetMode() == Kernel::kModeAuthoring)
        return kClientTypeEditor;
    // The embedded client type counts only in runtime mode; in another mode the answer falls
    // through to standalone.
    if (kernel->GetMode() == Kernel::kModeRuntime && kernel->GetClientType() == Kernel::kClientTypeEmbedded)
        return kClientTypeEmbedded;
    return kClientTypeStandalone;
}

bool SystemOps::GetCurrentScreenResolution(uint16_t &width, uint16_t &height)
{
    Platform::DisplaySystem::Mode mode;
    // On failure width and height keep what the caller put there.
    if (!Platform::DisplaySystem::GetCurrentMode(mode))
        return false;
    width = uint16_t(mode.iWidth);
    height = uint16_t(mode.iHeight);
    return true;
}

String SystemOps::GetDeviceUniqueIdentifier()
{
    char const *machine = SystemUtils::GetDeviceUniqueIdentifier();
    // Without this test, all machines lacking an identifier would share one hash per game, which
    // would pass for a real identity.
    if (machine == nullptr || machine[0] == 0)
        return String();
    Kernel const *kernel = Kernel::GetInstance();
    Game const *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    // The hashed text is machine, colon, game name: "abc" and "Chess" give "abc:Chess", and
    // without a game "abc:". Changing this layout changes every identifier that games may have
    // stored.
    String salted(machine);
    salted += ":";
    if (game != nullptr)
        salted += game->GetName();
    return Md5::Compute(salted);
}

String SystemOps::GetHomeDirectory()
{
    String folder;
    // The lookup runs in its own statement because the order of evaluating call arguments is not
    // fixed: inside the call below, the folder could be copied before it is filled. The two
    // functions after this one do the same.
    bool const found = SystemUtils::GetCurrentUserHomeDirectory(folder);
    return SystemSlashedFolder(found, folder);
}

String SystemOps::GetDocumentsDirectory()
{
    String folder;
    bool const found = SystemUtils::GetCurrentUserDocumentsDirectory(folder);
    return SystemSlashedFolder(found, folder);
}

String SystemOps::GetPicturesDirectory()
{
    String folder;
    bool const found = SystemUtils::GetCurrentUserPicturesDirectory(folder);
    return SystemSlashedFolder(found, folder);
}

bool SystemOps::FindFiles(AIVariable::Table *table, char const *directory, char const *filter)
{
    String folder(directory != nullptr ? directory : "");
    String pattern(folder);
    pattern += "/";
    pattern += filter != nullptr ? filter : "";
    // Both texts are converted: the pattern drives the search, and the bare folder serves the
    // existence test when nothing is found.
    FileUtils::ConvertToValidFileName(pattern);
    FileUtils::ConvertToValidFileName(folder);
    // The names come as one block of text; one string carries each in turn.
    Array<char> text;
    Array<uint32_t> starts;
    // Each start is an offset into the block: names "a.txt" and "b.txt", each with its terminator,
    // would start at 0 and 6.
    bool const found = FileUtils::FindFileNames(pattern, text, starts);
    String name;
    // The returned reference is good only until the next call, which overwrites the same string;
    // the helper stores each name before asking for another.
    return SystemAppendNames(table, found, folder, starts.GetCount(), [&](uint32_t i) -> String const & {
        name = text.GetData() + starts[i];
        return name;
    });
}

bool SystemOps::FindDirectories(AIVariable::Table *table, char const *directory)
{
    String path(directory != nullptr ? directory : "");
    FileUtils::ConvertToValidFileName(path);
    Array<String> names;
    bool const found = FileUtils::FindDirectories(path, names);
    return SystemAppendNames(table, found, path, names.GetCount(),
                             [&names](uint32_t i) -> String const & { return names[i]; });
}

bool SystemOps::GetDirectoryFreeSpace(char const *directory, uint32_t &kib)
{
    String path(directory != nullptr ? directory : "");
    FileUtils::ConvertToValidFileName(path);
    return FileUtils::GetDirectoryFreeSpace(path, &kib);
}

SystemOps::LocalDate SystemOps::GetLocalDate()
{
    LocalDate date;
    SystemUtils::LocalTime time;
    // The early return hands back the zeros of the member initialisers.
    if (!SystemUtils::GetLocalTime(time))
        return date;
    // The system counts years from 1900, so 125 becomes 2025. The month stays 0-based.
    date.iYear = time.iYear + 1900u;
    date.iMonth = time.iMonth;
    date.iDayOfWeek = time.iDayOfWeek;
    date.iDayOfMonth = time.iDay;
    // 13:05:09 gives 46800 + 300 + 9 = 47109.
    date.iTimeOfDay = time.iHour * 3600u + time.iMinute * 60u + time.iSecond;
    return date;
}

String SystemOps::GetUnixTimestampString() { return FormatUnixTimestamp(SystemUtils::GetTimestamp()); }

String SystemOps::FormatUnixTimestamp(uint64_t seconds)
{
    String text;
    // The cast makes the argument match %llu on platforms where uint64_t is another type of the
    // same size.
    text.Format("%llu", static_cast<unsigned long long>(seconds));
    return text;
}

namespace {

GFXDevice const *SystemAnyGFXDevice()
{
    // No initialisation test here, unlike GetInitializedGFXDevice, so the display queries below
    // also ask a device that is not initialised yet.
    Kernel const *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

} // namespace

uint32_t SystemOps::GetSupportedDisplayModeCount()
{
    GFXDevice const *device = SystemAnyGFXDevice();
    return device != nullptr ? device->GetSupportedDisplayModeCount() : 0;
}

bool SystemOps::GetSupportedDisplayModeAt(uint32_t index, uint16_t &width, uint16_t &height)
{
    GFXDevice const *device = SystemAnyGFXDevice();
    // With three modes, indexes 0 to 2 pass. The test must precede the lookup, and a refusal
    // leaves both outputs untouched.
    if (device == nullptr || index >= device->GetSupportedDisplayModeCount())
        return false;
    GFXDevice::DisplayMode const &mode = device->GetSupportedDisplayModeAt(index);
    width = mode.iWidth;
    height = mode.iHeight;
    return true;
}

float SystemOps::GetDisplayPixelAspectRatio()
{
    GFXDevice const *device = SystemAnyGFXDevice();
    // A caller that divides by the ratio must first rule out the 0 that stands for no device.
    return device != nullptr ? device->GetDisplayHorizontalStretchFactor() : 0.0f;
}

uint32_t SystemOps::GetDisplayPixelDensity()
{
    GFXDevice const *device = SystemAnyGFXDevice();
    return device != nullptr ? device->GetDisplayPixelDensity() : 0;
}

String const *SystemOps::GetClientConfigString(String const &name)
{
    Kernel const *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetClientOption(name) : nullptr;
}

Vector3 SystemOps::GetLastKnownLocation()
{
    LocationManager const *manager = GetLocationManager();
    // The fallback is also a possible position, so the result alone cannot tell disabled updates
    // from a real fix at the origin.
    if (manager != nullptr && manager->IsLocationEnabled())
        return manager->GetLastKnownLocation();
    return Vector3(0.0f, 0.0f, 0.0f);
}

float SystemOps::GetLastKnownHeading(bool trueHeading)
{
    LocationManager const *manager = GetLocationManager();
    // Headings have their own switch, apart from the location one, and it covers both the true and
    // the other heading.
    if (manager == nullptr || !manager->IsHeadingEnabled())
        return -1.0f;
    return trueHeading ? manager->GetLastKnownTrueHeading() : manager->GetLastKnownHeading();
}

} // namespace Tovarin::EngineCore
