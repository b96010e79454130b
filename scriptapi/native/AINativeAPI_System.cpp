// The native system package: the operating system, the device, the graphics
// adapter and the display, the hosting client, the clipboard and the wake
// lock; the local date and time, location and heading, user folders, file
// searches, free space, URLs and the packs the host installs and launches.
// Each callback reads its records, calls the SystemOps operation (or the
// kernel's host hook) the Lua face calls too, and writes its results.

#include "scriptapi/native/AINativeAPI.h"

#include "devices/LocationManager.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "foundation/SystemUtils.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SystemOps.h"

#include <bit>

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The most arguments and results a client function exchanges.
constexpr int kNativeSystemClientRecords = 32;

// Reads a text argument, while the two-argument overload below writes a text result. A null text
// becomes "" before the String is built from it.
String NativeSystemText(int count, Record const *arguments, int index)
{
    char const *text = Args::String(count, arguments, index);
    return String(text != nullptr ? text : "");
}

int NativeSystemBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Script numbers are floats, so integers passed through here are exact up to 16777216 and rounded
// to the nearest float beyond that.
int NativeSystemNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// Accepts null and writes "" for it, so callers can hand over texts from SystemUtils or the device
// caps without testing them first.
int NativeSystemText(Record *results, char const *text)
{
    Results::String(results[0], text != nullptr ? text : "");
    return 1;
}

// Two numbers, or two nils when there are none.
int NativeSystemSize(Record *results, bool found, uint16_t width, uint16_t height)
{
    // Both paths report two results, so a script that unpacks width and height gets nils for both
    // and not one value short.
    if (!found) {
        Results::Nil(results[0]);
        Results::Nil(results[1]);
        return 2;
    }
    Results::Number(results[0], float(width));
    Results::Number(results[1], float(height));
    return 2;
}

// An argument passed on to a client function: the known kinds as they are
// (a text as the same text), any other kind as nil.
Record NativeSystemClientArgument(Record const &argument)
{
    // An unknown kind is replaced by nil and not dropped, which keeps the arguments after it in
    // their places: if the second of three is unknown, the third still arrives as the third.
    switch (argument.GetType()) {
    case Record::eTypeNumber:
    case Record::eTypeString:
    case Record::eTypeBoolean:
    case Record::eTypeHandle:
        return argument;
    default:
        return Record();
    }
}

// A client function's result copied for the caller, texts into the pool;
// false for a kind the caller cannot be given.
bool NativeSystemClientResult(Record &result, Record const &value)
{
    // Nil is accepted here as a real result, so a client function may return nil between other
    // values without ending the list.
    switch (value.GetType()) {
    case Record::eTypeNil:
    case Record::eTypeNumber:
    case Record::eTypeBoolean:
    case Record::eTypeHandle:
        result = value;
        return true;
    case Record::eTypeString:
        // The text is copied so that the script's record does not depend on a buffer the client
        // function owns.
        Results::String(result, value.GetStringValue());
        return true;
    default:
        // `result` is left untouched on this path; system_callClientFunction stops at it and does
        // not count the slot.
        return false;
    }
}

} // namespace

// Platform, display and client.

int AINativeAPI::system_getOSType(int, Record const *, Record *results)
{
    // Games branch on this: they run on Linux here.
    return NativeSystemNumber(results, float(SystemOps::kOSTypeLinux));
}

int AINativeAPI::system_getOSVersion(int, Record const *, Record *results)
{
    // The three parts start at 0, so a part GetVersion does not fill in would be reported as 0.
    // They go out as three separate results.
    unsigned major = 0;
    unsigned minor = 0;
    unsigned bugfix = 0;
    SystemUtils::GetVersion(major, minor, bugfix);
    Results::Number(results[0], float(major));
    Results::Number(results[1], float(minor));
    Results::Number(results[2], float(bugfix));
    return 3;
}

int AINativeAPI::system_getOSVersionString(int, Record const *, Record *results)
{
    return NativeSystemText(results, SystemUtils::GetVersionString());
}

int AINativeAPI::system_getOSLanguage(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemUtils::GetLanguage()));
}

int AINativeAPI::system_getGPUModelDescription(int, Record const *, Record *results)
{
    GFXDevice const *device = SystemOps::GetInitializedGFXDevice();
    // Until a graphics device is initialised there are no caps to read, so the answer is "" and
    // not nil. The driver description below follows the same rule.
    return NativeSystemText(results, device != nullptr ? device->GetCaps().deviceName : "");
}

int AINativeAPI::system_getGPUDriverDescription(int, Record const *, Record *results)
{
    GFXDevice const *device = SystemOps::GetInitializedGFXDevice();
    return NativeSystemText(results, device != nullptr ? device->GetCaps().driverName : "");
}

int AINativeAPI::system_getGPUCapability(int count, Record const *arguments, Record *results)
{
    // The last argument picks the native face's own rule inside an operation the Lua face shares,
    // so a change to that rule affects native scripts.
    return NativeSystemBoolean(results, SystemOps::HasGPUCapability(Args::Unsigned(count, arguments, 0),
                                                                    SystemOps::kNativeCapabilityRule));
}

int AINativeAPI::system_getDeviceUniqueIdentifier(int, Record const *, Record *results)
{
    // The String returned is a temporary that lives until the end of this statement, by which time
    // the result has been written. The timestamp and directory getters rely on the same lifetime.
    return NativeSystemText(results, SystemOps::GetDeviceUniqueIdentifier().GetBuffer());
}

int AINativeAPI::system_getDeviceModel(int, Record const *, Record *results)
{
    return NativeSystemText(results, SystemUtils::GetDeviceModel());
}

int AINativeAPI::system_getDeviceName(int, Record const *, Record *results)
{
    return NativeSystemText(results, SystemUtils::GetDeviceName());
}

int AINativeAPI::system_getSupportedScreenResolutionCount(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemOps::GetSupportedDisplayModeCount()));
}

int AINativeAPI::system_getSupportedScreenResolutionAt(int count, Record const *arguments, Record *results)
{
    uint16_t width = 0;
    uint16_t height = 0;
    // The index is not checked here. `found` decides between the two numbers and two nils, so the
    // zeros set above do not reach the script as a resolution when the lookup fails.
    bool const found = SystemOps::GetSupportedDisplayModeAt(Args::Unsigned(count, arguments, 0), width, height);
    return NativeSystemSize(results, found, width, height);
}

int AINativeAPI::system_getCurrentScreenResolution(int, Record const *, Record *results)
{
    uint16_t width = 0;
    uint16_t height = 0;
    bool const found = SystemOps::GetCurrentScreenResolution(width, height);
    return NativeSystemSize(results, found, width, height);
}

int AINativeAPI::system_getCurrentScreenPixelAspectRatio(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, SystemOps::GetDisplayPixelAspectRatio());
}

int AINativeAPI::system_getCurrentScreenPixelDensity(int, Record const *, Record *results)
{
    // The cast through uint16_t makes the density a whole number: 96.5 would be reported as 96.
    return NativeSystemNumber(results, float(uint16_t(SystemOps::GetDisplayPixelDensity())));
}

int AINativeAPI::system_getClientType(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemOps::GetClientType()));
}

int AINativeAPI::system_getClientConfigString(int count, Record const *arguments, Record *results)
{
    // A null pointer means there is no such entry and is answered with nil, while an entry with an
    // empty value gives "". The script can therefore tell the two apart.
    String const *value = SystemOps::GetClientConfigString(NativeSystemText(count, arguments, 0));
    if (value == nullptr) {
        Results::Nil(results[0]);
        return 1;
    }
    return NativeSystemText(results, value->GetBuffer());
}

// Calls a function the host registered by name. Arguments and results pass through two local
// arrays, so the client function works on copies and not on the script's own records, and both
// directions are filtered by kind and limited in number.
int AINativeAPI::system_callClientFunction(int count, Record const *arguments, Record *results)
{
    String const name = NativeSystemText(count, arguments, 0);
    Kernel const *kernel = Kernel::GetInstance();
    KVRX::AIFunction const *function = kernel != nullptr ? kernel->GetClientFunction(name) : nullptr;
    // A missing kernel, an unknown name and an entry without a callback all end here: a warning in
    // the log and no results at all, not even a nil.
    if (function == nullptr || function->pCallback == nullptr) {
        Log::WarningF(LogCategory::kScripting, "Could not find client function '%s'", name.GetBuffer());
        return 0;
    }
    // Records start out as nil, so a slot the client function counts but does not write is
    // returned as nil.
    Record passed[kNativeSystemClientRecords];
    Record reported[kNativeSystemClientRecords];
    // Record 0 is the function's name, so three records pass two arguments. A call with no records
    // passes 0 and not -1.
    int passedCount = count > 0 ? count - 1 : 0;
    // Arguments beyond the array are dropped: 40 records leave 39 arguments, of which the first 32
    // are passed. This keeps the loop below within `passed`.
    if (passedCount > kNativeSystemClientRecords)
        passedCount = kNativeSystemClientRecords;
    for (int i = 0; i < passedCount; ++i)
        passed[i] = NativeSystemClientArgument(arguments[i + 1]);
    // The client function must write at most 32 results, the size of `reported`. The limit applied
    // to its count afterwards bounds what is read back, not what it wrote.
    int reportedCount = function->pCallback(passedCount, passed, reported);
    if (reportedCount > kNativeSystemClientRecords)
        reportedCount = kNativeSystemClientRecords;
    int copied = 0;
    // Copying ends at the first result of a kind the script cannot be given: number, text,
    // unknown, number yields two results. The count is tested before the record is read, so a
    // count of 0 or less copies nothing. The caller's array needs room for up to 32 results.
    while (copied < reportedCount && NativeSystemClientResult(results[copied], reported[copied]))
        ++copied;
    return copied;
}

int AINativeAPI::system_setWakeLock(int count, Record const *arguments, Record *)
{
    // The argument is the wanted state, so the same callback both takes and releases the lock. No
    // result reports whether it worked.
    SystemUtils::SetWakeLock(Args::Boolean(count, arguments, 0));
    return 0;
}

int AINativeAPI::system_getClipboardText(int, Record const *, Record *results)
{
    String text;
    // An unreadable clipboard reads as empty.
    SystemUtils::GetClipboardText(text);
    return NativeSystemText(results, text.GetBuffer());
}

int AINativeAPI::system_setClipboardText(int count, Record const *arguments, Record *)
{
    // An argument without text arrives as "", so the clipboard is then set to the empty text and
    // not left alone.
    SystemUtils::SetClipboardText(NativeSystemText(count, arguments, 0));
    return 0;
}

// Time, location, folders, files and packs.

int AINativeAPI::system_getYear(int, Record const *, Record *results)
{
    // Each of the date getters asks for the local date anew. A script that reads year, month and
    // day in separate calls around midnight can therefore get parts of two different days.
    return NativeSystemNumber(results, float(SystemOps::GetLocalDate().iYear));
}

int AINativeAPI::system_getMonth(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemOps::GetLocalDate().iMonth));
}

int AINativeAPI::system_getDayOfMonth(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemOps::GetLocalDate().iDayOfMonth));
}

int AINativeAPI::system_getDayOfWeek(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemOps::GetLocalDate().iDayOfWeek));
}

int AINativeAPI::system_getTimeOfDay(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, float(SystemOps::GetLocalDate().iTimeOfDay));
}

int AINativeAPI::system_getUnixTimestampString(int, Record const *, Record *results)
{
    // Returned as text because a float is too coarse for it: at about 1.7 billion seconds
    // neighbouring floats are 128 apart, so a number would stand still for two minutes at a time.
    return NativeSystemText(results, SystemOps::GetUnixTimestampString().GetBuffer());
}

int AINativeAPI::system_areLocationUpdatesSupported(int, Record const *, Record *results)
{
    // Without a location manager the answer is false, so a script sees the same as on a device
    // without location support.
    LocationManager *manager = SystemOps::GetLocationManager();
    return NativeSystemBoolean(results, manager != nullptr && manager->IsLocationSupported());
}

int AINativeAPI::system_areLocationUpdatesEnabled(int, Record const *, Record *results)
{
    LocationManager const *manager = SystemOps::GetLocationManager();
    return NativeSystemBoolean(results, manager != nullptr && manager->IsLocationEnabled());
}

int AINativeAPI::system_enableLocationUpdates(int count, Record const *arguments, Record *results)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    // The boolean is what EnableLocation returned, not the new state;
    // system_areLocationUpdatesEnabled asks for the state. Without a manager the argument is not
    // read at all.
    return NativeSystemBoolean(results,
                               manager != nullptr && manager->EnableLocation(Args::Boolean(count, arguments, 0)));
}

int AINativeAPI::system_getLastKnownLocation(int, Record const *, Record *results)
{
    // Three numbers, with no manager test here: what is reported before a first location is known
    // is settled in SystemOps.
    return Results::Vector(results, SystemOps::GetLastKnownLocation());
}

int AINativeAPI::system_areHeadingUpdatesSupported(int, Record const *, Record *results)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    // Heading has its own support and enabled queries, so a script has to check and enable it
    // separately from location, though both use the same manager.
    return NativeSystemBoolean(results, manager != nullptr && manager->IsHeadingSupported());
}

int AINativeAPI::system_areHeadingUpdatesEnabled(int, Record const *, Record *results)
{
    LocationManager const *manager = SystemOps::GetLocationManager();
    return NativeSystemBoolean(results, manager != nullptr && manager->IsHeadingEnabled());
}

int AINativeAPI::system_enableHeadingUpdates(int count, Record const *arguments, Record *results)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    // As with location, the answer is the manager's own result for the request, whether the
    // argument switches updates on or off.
    return NativeSystemBoolean(results,
                               manager != nullptr && manager->EnableHeading(Args::Boolean(count, arguments, 0)));
}

int AINativeAPI::system_getLastKnownHeading(int, Record const *, Record *results)
{
    // The flag picks the kind of heading: false here for the plain one, true in the next callback
    // for the true heading. The two must stay opposite.
    return NativeSystemNumber(results, SystemOps::GetLastKnownHeading(false));
}

int AINativeAPI::system_getLastKnownTrueHeading(int, Record const *, Record *results)
{
    return NativeSystemNumber(results, SystemOps::GetLastKnownHeading(true));
}

int AINativeAPI::system_hasPersistentStorageManager(int, Record const *, Record *results)
{
    // Answers false without looking at anything, in agreement with
    // system_openPersistentStorageManager, which also reports false.
    return NativeSystemBoolean(results, false);
}

int AINativeAPI::system_openPersistentStorageManager(int count, Record const *arguments, Record *results)
{
    // The pool keeps the numbers' float bits, as the storage hooks read them.
    if (count >= 1) {
        // The bits are kept, not the value: a script number of 1 is stored as 0x3F800000 and not
        // as 1. Code that compares these IDs must use the same form.
        FileUtils::SetPersistentPoolUserID(std::bit_cast<uint32_t>(Args::Number(count, arguments, 0)));
        FileUtils::SetPersistentPoolNuiSkeletonTrackingID(
            std::bit_cast<uint32_t>(Args::Number(count, arguments, 1)));
    }
    // There is no persistent storage manager on this platform.
    return NativeSystemBoolean(results, false);
}

int AINativeAPI::system_openURL(int count, Record const *arguments, Record *)
{
    // The kernel hands only http and https addresses to the host.
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->OpenURL(NativeSystemText(count, arguments, 0), NativeSystemText(count, arguments, 1));
    // The script gets no result, so it cannot learn from this call whether an address was opened.
    return 0;
}

int AINativeAPI::system_getHomeDirectory(int, Record const *, Record *results)
{
    return NativeSystemText(results, SystemOps::GetHomeDirectory().GetBuffer());
}

int AINativeAPI::system_getDocumentsDirectory(int, Record const *, Record *results)
{
    return NativeSystemText(results, SystemOps::GetDocumentsDirectory().GetBuffer());
}

int AINativeAPI::system_getPicturesDirectory(int, Record const *, Record *results)
{
    return NativeSystemText(results, SystemOps::GetPicturesDirectory().GetBuffer());
}

int AINativeAPI::system_findFiles(int count, Record const *arguments, Record *results)
{
    auto *table = static_cast<AIVariable::Table *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleTable));
    // FindFiles takes the table as a pointer, so the handle's target goes over without a null test
    // here, unlike in string_explode, which has to dereference it.
    return NativeSystemBoolean(results, SystemOps::FindFiles(table, Args::String(count, arguments, 1),
                                                             Args::String(count, arguments, 2)));
}

int AINativeAPI::system_findDirectories(int count, Record const *arguments, Record *results)
{
    auto *table = static_cast<AIVariable::Table *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleTable));
    // Takes the table and one text; the second text that system_findFiles passes has no
    // counterpart here.
    return NativeSystemBoolean(results, SystemOps::FindDirectories(table, Args::String(count, arguments, 1)));
}

int AINativeAPI::system_getDirectoryFreeSpace(int count, Record const *arguments, Record *results)
{
    uint32_t kib = 0;
    if (!SystemOps::GetDirectoryFreeSpace(Args::String(count, arguments, 0), kib)) {
        // Nil marks a failed query, so a script can tell it from a volume with 0 left.
        Results::Nil(results[0]);
        return 1;
    }
    // The size is exact up to 16777216 KiB, which is 16 GiB. Beyond that it is rounded: around 100
    // GiB the steps are 8 KiB.
    return NativeSystemNumber(results, float(kib));
}

int AINativeAPI::system_install(int count, Record const *arguments, Record *)
{
    // Returns nothing about the outcome. A script follows an installation by giving the same text
    // to system_isInstalled or system_getInstallationStatus.
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->Install(NativeSystemText(count, arguments, 0));
    return 0;
}

int AINativeAPI::system_isInstalled(int count, Record const *arguments, Record *results)
{
    Kernel *kernel = Kernel::GetInstance();
    return NativeSystemBoolean(results,
                               kernel != nullptr && kernel->IsInstalled(NativeSystemText(count, arguments, 0)));
}

int AINativeAPI::system_getInstallationStatus(int count, Record const *arguments, Record *results)
{
    Kernel *kernel = Kernel::GetInstance();
    // Without a kernel the status is 0, so that number alone does not show that the kernel was
    // asked.
    return NativeSystemNumber(
        results, kernel != nullptr ? kernel->GetInstallationStatus(NativeSystemText(count, arguments, 0)) : 0.0f);
}

int AINativeAPI::system_launch(int count, Record const *arguments, Record *results)
{
    Kernel *kernel = Kernel::GetInstance();
    // Both texts are passed even if the script gave one, the second then being "". The boolean is
    // the kernel's answer, or false when there is no kernel.
    return NativeSystemBoolean(results, kernel != nullptr && kernel->Launch(NativeSystemText(count, arguments, 0),
                                                                            NativeSystemText(count, arguments, 1)));
}

} // namespace Tovarin::EngineCore
