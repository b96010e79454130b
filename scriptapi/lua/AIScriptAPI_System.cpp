/*
 * Lets Lua scripts ask about the machine, its screen, clock, location and directories, and act on
 * it through the clipboard, wake lock, URLs and installable packs. Two constant tables, functions
 * and named numbers, are joined into one package on first use. Each binding reads its arguments
 * from the Lua stack, asks SystemOps, SystemUtils, FileUtils, the location manager or the kernel,
 * pushes the results and returns how many it pushed. Where the kernel, the location manager or the
 * graphics device is null, the binding falls back to false, zero, an empty text or no result, so
 * scripts can call it at any time.
 */
#include "scriptapi/lua/AIScriptAPI_System.h"

#include "devices/LocationManager.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "foundation/SystemUtils.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPINativeCall.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SystemOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using Sys = AIScriptAPI_System;

// A row joins the name a script calls to its function, followed by texts that list its results and
// arguments. Those texts do not steer the bindings: the real counts are the return values and
// stack positions in the functions below. getOSLanguage and getLanguage share one function, so a
// change to it reaches both names.
ScriptAPIFunction const aSystemFunctions[] = {
    {"getOSType", Sys::getOSType, "kType", "", "", 0},
    {"getOSVersion", Sys::getOSVersion, "nMajor, nMinor, nBugfix", "", "", 0},
    {"getOSVersionString", Sys::getOSVersionString, "sVersion", "", "", 0},
    {"getOSLanguage", Sys::getOSLanguage, "kLanguage", "", "", 0},
    {"getGPUModelDescription", Sys::getGPUModelDescription, "sModelDescription", "", "", 0},
    {"getGPUDriverDescription", Sys::getGPUDriverDescription, "sDriverDescription", "", "", 0},
    {"getGPUCapability", Sys::getGPUCapability, "bSupport", "kCapability", "", 0},
    {"getDeviceUniqueIdentifier", Sys::getDeviceUniqueIdentifier, "sIdentifier", "", "", 0},
    {"getDeviceModel", Sys::getDeviceModel, "sModel", "", "", 0},
    {"getDeviceName", Sys::getDeviceName, "sName", "", "", 0},
    {"getSupportedScreenResolutionCount", Sys::getSupportedScreenResolutionCount, "nCount", "", "", 0},
    {"getSupportedScreenResolutionAt", Sys::getSupportedScreenResolutionAt, "nWidth, nHeight", "nIndex", "",
     0},
    {"getCurrentScreenResolution", Sys::getCurrentScreenResolution, "nWidth, nHeight", "", "", 0},
    {"getCurrentScreenPixelAspectRatio", Sys::getCurrentScreenPixelAspectRatio, "nRatio", "", "", 0},
    {"getCurrentScreenPixelDensity", Sys::getCurrentScreenPixelDensity, "nDensity", "", "", 0},
    {"getClientType", Sys::getClientType, "kType", "", "", 0},
    {"getClientConfigString", Sys::getClientConfigString, "sValue", "sName", "", 1},
    {"callClientFunction", Sys::callClientFunction, "...", "sName, ...", "", 0},
    {"setWakeLock", Sys::setWakeLock, "", "bSet", "", 0},
    {"getClipboardText", Sys::getClipboardText, "sText", "", "", 0},
    {"setClipboardText", Sys::setClipboardText, "", "sText", "", 0},
    {"getYear", Sys::getYear, "nYear", "", "", 0},
    {"getMonth", Sys::getMonth, "nMonth", "", "", 0},
    {"getDayOfMonth", Sys::getDayOfMonth, "nDayOfMonth", "", "", 0},
    {"getDayOfWeek", Sys::getDayOfWeek, "nDayOfWeek", "", "", 0},
    {"getTimeOfDay", Sys::getTimeOfDay, "nTimeOfDay", "", "", 0},
    {"getUnixTimestampString", Sys::getUnixTimestampString, "sUnixTimestamp", "", "", 0},
    {"areLocationUpdatesSupported", Sys::areLocationUpdatesSupported, "bYes", "", "", 0},
    {"areLocationUpdatesEnabled", Sys::areLocationUpdatesEnabled, "bYes", "", "", 0},
    {"enableLocationUpdates", Sys::enableLocationUpdates, "bOK", "bEnable", "", 0},
    {"getLastKnownLocation", Sys::getLastKnownLocation, "nLatitude, nLongitude, nAltitude", "", "", 0},
    {"areHeadingUpdatesSupported", Sys::areHeadingUpdatesSupported, "bYes", "", "", 0},
    {"areHeadingUpdatesEnabled", Sys::areHeadingUpdatesEnabled, "bYes", "", "", 0},
    {"enableHeadingUpdates", Sys::enableHeadingUpdates, "bOK", "bEnable", "", 0},
    {"getLastKnownHeading", Sys::getLastKnownHeading, "nHeading", "", "", 0},
    {"getLastKnownTrueHeading", Sys::getLastKnownTrueHeading, "nHeading", "", "", 0},
    {"hasPersistentStorageManager", Sys::hasPersistentStorageManager, "bYes", "", "", 0},
    {"openPersistentStorageManager", Sys::openPersistentStorageManager, "bOK", "", "", 0},
    {"openURL", Sys::openURL, "", "sURL, sTarget", "Call this function to open an URL.", 0},
    {"getHomeDirectory", Sys::getHomeDirectory, "sPath", "", "", 0},
    {"getDocumentsDirectory", Sys::getDocumentsDirectory, "sPath", "", "", 0},
    {"getPicturesDirectory", Sys::getPicturesDirectory, "sPath", "", "", 0},
    {"findFiles", Sys::findFiles, "bFound", "tResult, sDirectory, sFilter", "", 0},
    {"findDirectories", Sys::findDirectories, "bFound", "tResult, sDirectory", "", 0},
    {"getDirectoryFreeSpace", Sys::getDirectoryFreeSpace, "nSizeInKb", "sDirectory", "", 0},
    {"install", Sys::install, "", "sPackURI", "", 0},
    {"isInstalled", Sys::isInstalled, "bYes", "sPackURI", "", 0},
    {"getInstallationStatus", Sys::getInstallationStatus, "nStatus", "sPackURI", "", 0},
    {"launch", Sys::launch, "bOK", "sPackURI, sConfURI", "", 0},
    {"getLanguage", Sys::getOSLanguage, "kLanguage", "", "", 1},
};

// Scripts compare these numbers with the results of getOSType, getClientType and getOSLanguage, or
// pass them to getGPUCapability, so each has to agree with the number the engine uses. Rows are
// not sorted by value and the sets have gaps: the languages skip 3 and 24, and
// kLanguageSimplifiedChinese, 6, stands near the end. A value must therefore never be worked out
// from a row's place. Within one family no number occurs twice.
ScriptAPIConstant const aSystemConstants[] = {
    {"kOSTypeLinux", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kOSTypeMac", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kOSTypeSymbian", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kOSTypeWindows", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kOSTypeWindowsCE", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kOSTypeIPhone", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kOSTypeWii", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kOSTypeAngstrom", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kOSTypeAndroid", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kOSTypePSP", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kOSTypePalm", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kOSTypePS3", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kOSTypeXbox360", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kOSType3DS", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kOSTypeBada", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kOSTypeBrew", ScriptAPIConstant::eKindNumber, 18.0f, nullptr},
    {"kOSTypeBlackBerry", ScriptAPIConstant::eKindNumber, 23.0f, nullptr},
    {"kOSTypePSVita", ScriptAPIConstant::eKindNumber, 22.0f, nullptr},
    {"kOSTypeNaCl", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kOSTypeFlash", ScriptAPIConstant::eKindNumber, 21.0f, nullptr},
    {"kOSTypeWinRT", ScriptAPIConstant::eKindNumber, 24.0f, nullptr},
    {"kOSTypeHTML5", ScriptAPIConstant::eKindNumber, 27.0f, nullptr},
    {"kClientTypeStandalone", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kClientTypeEmbedded", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kClientTypeEditor", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kLanguageUnknown", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kLanguageAlbanian", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kLanguageArabic", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kLanguageBulgarian", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kLanguageCatalan", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kLanguageCzech", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kLanguageDanish", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kLanguageDutch", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kLanguageEnglish", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kLanguageFinnish", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kLanguageFrench", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kLanguageGerman", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kLanguageGreek", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kLanguageHebrew", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kLanguageHungarian", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kLanguageIcelandic", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kLanguageItalian", ScriptAPIConstant::eKindNumber, 18.0f, nullptr},
    {"kLanguageJapanese", ScriptAPIConstant::eKindNumber, 19.0f, nullptr},
    {"kLanguageKorean", ScriptAPIConstant::eKindNumber, 20.0f, nullptr},
    {"kLanguageNorwegian", ScriptAPIConstant::eKindNumber, 21.0f, nullptr},
    {"kLanguagePolish", ScriptAPIConstant::eKindNumber, 22.0f, nullptr},
    {"kLanguagePortuguese", ScriptAPIConstant::eKindNumber, 23.0f, nullptr},
    {"kLanguageRomanian", ScriptAPIConstant::eKindNumber, 25.0f, nullptr},
    {"kLanguageRussian", ScriptAPIConstant::eKindNumber, 26.0f, nullptr},
    {"kLanguageSerboCroatian", ScriptAPIConstant::eKindNumber, 27.0f, nullptr},
    {"kLanguageSlovak", ScriptAPIConstant::eKindNumber, 28.0f, nullptr},
    {"kLanguageSpanish", ScriptAPIConstant::eKindNumber, 29.0f, nullptr},
    {"kLanguageSwedish", ScriptAPIConstant::eKindNumber, 30.0f, nullptr},
    {"kLanguageThai", ScriptAPIConstant::eKindNumber, 31.0f, nullptr},
    {"kLanguageTurkish", ScriptAPIConstant::eKindNumber, 32.0f, nullptr},
    {"kLanguageUrdu", ScriptAPIConstant::eKindNumber, 33.0f, nullptr},
    {"kLanguageSimplifiedChinese", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kLanguageTraditionalChinese", ScriptAPIConstant::eKindNumber, 34.0f, nullptr},
    {"kLanguageBrazilianPortuguese", ScriptAPIConstant::eKindNumber, 35.0f, nullptr},
    {"kLanguageBritishEnglish", ScriptAPIConstant::eKindNumber, 36.0f, nullptr},
    {"kGPUCapabilityHardwareRenderingSupport", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kGPUCapabilityVertexShaderSupport", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kGPUCapabilityPixelShaderSupport", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kGPUCapabilityBloomFilterSupport", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kGPUCapabilityMonochromeFilterSupport", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kGPUCapabilityDynamicShadowsSupport", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kGPUCapabilityMotionBlurFilterSupport", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kGPUCapabilityDepthBlurFilterSupport", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kGPUCapabilityDistortionFilterSupport", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kGPUCapabilityHardwareOcclusionSupport", ScriptAPIConstant::eKindNumber, 9.0f, nullptr},
    {"kGPUCapabilityContrastFilterSupport", ScriptAPIConstant::eKindNumber, 10.0f, nullptr},
    {"kGPUCapabilityVelocityBlurFilterSupport", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kGPUCapabilityDistortionMapFilterSupport", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kGPUCapabilitySoftParticlesSupport", ScriptAPIConstant::eKindNumber, 13.0f, nullptr},
    {"kGPUCapabilityAntialiasingFilterSupport", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kGPUCapabilityDistortionMeshFilterSupport", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
    {"kGPUCapabilityAnisotropicTextureFilteringSupport", ScriptAPIConstant::eKindNumber, 16.0f, nullptr},
    {"kGPUCapabilityOffscreenRenderingSupport", ScriptAPIConstant::eKindNumber, 17.0f, nullptr},
    {"kGPUCapabilityAmbientOcclusionFilterSupport", ScriptAPIConstant::eKindNumber, 18.0f, nullptr},
    {"kGPUCapabilityGammaFilterSupport", ScriptAPIConstant::eKindNumber, 19.0f, nullptr},
    {"kGPUCapabilityColorGradingFilterSupport", ScriptAPIConstant::eKindNumber, 20.0f, nullptr},
};

// Like the other push helpers here, it returns the count of values pushed, so a binding with a
// single result can return the call directly.
int SystemPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// Narrower unsigned values, such as parts of the date, widen to 32 bits on the way in without
// loss.
int SystemPushUnsigned(lua_State *state, uint32_t value)
{
    ScriptAPILua::PushUnsigned(state, value);
    return 1;
}

// An empty text is pushed as an empty text, not as nil; SystemPushTextOrNil is the helper that
// tells the two apart.
int SystemPushString(lua_State *state, String const &text)
{
    ScriptAPILua::PushString(state, text);
    return 1;
}

// A text the system gives, nil when it gives none.
int SystemPushTextOrNil(lua_State *state, char const *text)
{
    // The null test has to come first, since the second test reads the first character.
    // lua_pushstring makes Lua's own copy, so the caller's buffer need not outlive the call.
    if (text != nullptr && text[0] != 0)
        lua_pushstring(state, text);
    else
        lua_pushnil(state);
    return 1;
}

// Reads a text argument as an engine String. An argument that reads as null becomes an empty text,
// so the kernel and SystemOps calls that use this helper always receive a valid String.
String SystemArgumentText(lua_State *state, int index)
{
    char const *text = ScriptAPILua::ToString(state, index);
    return String(text != nullptr ? text : "");
}

} // namespace

// The package is built from the two tables on the first call, and later calls return the same
// object.
ScriptAPIPackage &AIScriptAPI_System::GetPackage()
{
    static ScriptAPIPackage package("system", "", aSystemFunctions, aSystemConstants);
    return package;
}

int AIScriptAPI_System::getOSType(lua_State *state)
{
    // Games branch on this: they run on Linux here.
    return SystemPushUnsigned(state, SystemOps::kOSTypeLinux);
}

// Gives three results in the order major, minor, bugfix; the order of the pushes is the order the
// script receives.
int AIScriptAPI_System::getOSVersion(lua_State *state)
{
    // Starting from zero means that parts GetVersion does not fill in reach the script as 0.
    unsigned major = 0;
    unsigned minor = 0;
    unsigned bugfix = 0;
    SystemUtils::GetVersion(major, minor, bugfix);
    ScriptAPILua::PushUnsigned(state, major);
    ScriptAPILua::PushUnsigned(state, minor);
    ScriptAPILua::PushUnsigned(state, bugfix);
    return 3;
}

// A script has to expect nil here, when the system gives no version text or an empty one.
int AIScriptAPI_System::getOSVersionString(lua_State *state)
{
    return SystemPushTextOrNil(state, SystemUtils::GetVersionString());
}

// The number is meant to be compared with the kLanguage constants; 12, for example, is
// kLanguageFrench.
int AIScriptAPI_System::getOSLanguage(lua_State *state)
{
    return SystemPushUnsigned(state, SystemUtils::GetLanguage());
}

// Without an initialized graphics device the answer is an empty text, not nil, so a script can
// join it to other text without a test.
int AIScriptAPI_System::getGPUModelDescription(lua_State *state)
{
    GFXDevice const *device = SystemOps::GetInitializedGFXDevice();
    lua_pushstring(state, device != nullptr ? device->GetCaps().deviceName : "");
    return 1;
}

// Follows the same rule as getGPUModelDescription, reading the driver name from the device's
// capabilities.
int AIScriptAPI_System::getGPUDriverDescription(lua_State *state)
{
    GFXDevice const *device = SystemOps::GetInitializedGFXDevice();
    lua_pushstring(state, device != nullptr ? device->GetCaps().driverName : "");
    return 1;
}

// The argument is one of the kGPUCapability numbers: a script that passes
// kGPUCapabilityBloomFilterSupport sends 3. The number goes on as it is, together with the rule
// SystemOps keeps for script queries.
int AIScriptAPI_System::getGPUCapability(lua_State *state)
{
    return SystemPushBoolean(state, SystemOps::HasGPUCapability(ScriptAPILua::ToInteger(state, 1),
                                                                SystemOps::kScriptCapabilityRule));
}

// An empty identifier reaches the script as nil.
int AIScriptAPI_System::getDeviceUniqueIdentifier(lua_State *state)
{
    // Should GetBuffer point into a temporary String, that String lives until the end of this
    // whole statement, and Lua has copied the bytes by then. Storing the pointer in a variable
    // first would lose that guarantee.
    return SystemPushTextOrNil(state, SystemOps::GetDeviceUniqueIdentifier().GetBuffer());
}

int AIScriptAPI_System::getDeviceModel(lua_State *state)
{
    // A null or empty model becomes nil, and getDeviceName treats its name the same way.
    return SystemPushTextOrNil(state, SystemUtils::GetDeviceModel());
}

int AIScriptAPI_System::getDeviceName(lua_State *state)
{
    return SystemPushTextOrNil(state, SystemUtils::GetDeviceName());
}

int AIScriptAPI_System::getSupportedScreenResolutionCount(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetSupportedDisplayModeCount());
}

// Gives width and height for one entry of the list that getSupportedScreenResolutionCount counts.
// The index is not tested here; SystemOps reports whether it names an entry.
int AIScriptAPI_System::getSupportedScreenResolutionAt(lua_State *state)
{
    uint16_t width = 0;
    uint16_t height = 0;
    // A failed lookup gives two nils, so the script receives two values either way and cannot
    // mistake a failure for a 0 by 0 screen.
    if (!SystemOps::GetSupportedDisplayModeAt(ScriptAPILua::ToInteger(state, 1), width, height))
        return ScriptAPILua::PushNils(state, 2);
    ScriptAPILua::PushUnsigned(state, width);
    ScriptAPILua::PushUnsigned(state, height);
    return 2;
}

// Returns width and height, or two nils when the resolution cannot be had, in step with
// getSupportedScreenResolutionAt.
int AIScriptAPI_System::getCurrentScreenResolution(lua_State *state)
{
    uint16_t width = 0;
    uint16_t height = 0;
    if (!SystemOps::GetCurrentScreenResolution(width, height))
        return ScriptAPILua::PushNils(state, 2);
    ScriptAPILua::PushUnsigned(state, width);
    ScriptAPILua::PushUnsigned(state, height);
    return 2;
}

// Pushed as a number and not as an unsigned value, because a ratio can have a fraction.
int AIScriptAPI_System::getCurrentScreenPixelAspectRatio(lua_State *state)
{
    ScriptAPILua::PushNumber(state, SystemOps::GetDisplayPixelAspectRatio());
    return 1;
}

int AIScriptAPI_System::getCurrentScreenPixelDensity(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetDisplayPixelDensity());
}

// The result is meant to be compared with the kClientType constants, where 0 is standalone, 1
// embedded and 2 editor.
int AIScriptAPI_System::getClientType(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetClientType());
}

// Nil means that no setting of that name was found; a setting that exists but is empty comes back
// as an empty text.
int AIScriptAPI_System::getClientConfigString(lua_State *state)
{
    String const *value = SystemOps::GetClientConfigString(SystemArgumentText(state, 1));
    if (value == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    return SystemPushString(state, *value);
}

// Looks up a function that the host registered with the kernel under the given name and runs it
// with the script's stack. The number of results is whatever the native call reports, so it can
// differ from one function to the next.
int AIScriptAPI_System::callClientFunction(lua_State *state)
{
    String const name = SystemArgumentText(state, 1);
    Kernel const *kernel = Kernel::GetInstance();
    // A missing kernel is folded into the not-found case, so one test below covers no kernel, an
    // unknown name and an entry without a callback.
    KVRX::AIFunction const *function = kernel != nullptr ? kernel->GetClientFunction(name) : nullptr;
    if (function == nullptr || function->pCallback == nullptr) {
        Log::WarningF(LogCategory::kScripting, "Could not find client function '%s'", name.GetBuffer());
        // The script gets no values at all, not a nil, and goes on running after the warning.
        return 0;
    }
    // The name has not been taken off the stack, so it still sits at position 1 in front of the
    // script's own arguments when the call is made.
    return ScriptAPINativeCall::Call(state, *function, true);
}

// Gives the script no result, so it cannot tell from the call whether the lock was set.
int AIScriptAPI_System::setWakeLock(lua_State *state)
{
    SystemUtils::SetWakeLock(ScriptAPILua::ToBoolean(state, 1));
    return 0;
}

// The script gets a text in each case, never nil, because the String starts empty and is pushed
// whatever the read did.
int AIScriptAPI_System::getClipboardText(lua_State *state)
{
    String text;
    // An unreadable clipboard reads as empty.
    SystemUtils::GetClipboardText(text);
    return SystemPushString(state, text);
}

// An argument that reads as null is sent as an empty text. Nothing is returned to the script.
int AIScriptAPI_System::setClipboardText(lua_State *state)
{
    SystemUtils::SetClipboardText(SystemArgumentText(state, 1));
    return 0;
}

// This and the four bindings after it each ask for the local date on their own and pick one part.
// Nothing ties the parts to one moment: a script that reads the year just before midnight on New
// Year's Eve and the month just after gets the old year with the new month.
int AIScriptAPI_System::getYear(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetLocalDate().iYear);
}

int AIScriptAPI_System::getMonth(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetLocalDate().iMonth);
}

int AIScriptAPI_System::getDayOfMonth(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetLocalDate().iDayOfMonth);
}

// The number is passed on as SystemOps counts it, with no shift to another first day here.
int AIScriptAPI_System::getDayOfWeek(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetLocalDate().iDayOfWeek);
}

// Comes from the same local date record as the year and month, so it follows local time, whereas
// getUnixTimestampString gives Unix time.
int AIScriptAPI_System::getTimeOfDay(lua_State *state)
{
    return SystemPushUnsigned(state, SystemOps::GetLocalDate().iTimeOfDay);
}

// Text keeps every digit of the timestamp. A 32-bit float is exact for whole numbers only up to
// 16777216, while Unix time has long passed 1000000000, so a number of that kind would lose
// seconds.
int AIScriptAPI_System::getUnixTimestampString(lua_State *state)
{
    return SystemPushString(state, SystemOps::GetUnixTimestampString());
}

// Without a location manager the answer is false: the null test comes first and ends the
// expression before the manager is used. The other location and heading tests below are built the
// same way.
int AIScriptAPI_System::areLocationUpdatesSupported(lua_State *state)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    return SystemPushBoolean(state, manager != nullptr && manager->IsLocationSupported());
}

// Asks whether updates are switched on now, which is a separate question from whether the device
// supports them.
int AIScriptAPI_System::areLocationUpdatesEnabled(lua_State *state)
{
    LocationManager const *manager = SystemOps::GetLocationManager();
    return SystemPushBoolean(state, manager != nullptr && manager->IsLocationEnabled());
}

// The argument chooses on or off, and the result is what EnableLocation reports for the request,
// not the new state. A request to switch off can thus answer true; areLocationUpdatesEnabled is
// the call for the state.
int AIScriptAPI_System::enableLocationUpdates(lua_State *state)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    return SystemPushBoolean(state, manager != nullptr &&
                                        manager->EnableLocation(ScriptAPILua::ToBoolean(state, 1)));
}

// The location travels as one vector, and PushVector's own return value serves as the result
// count. The table lists the results as latitude, longitude and altitude.
int AIScriptAPI_System::getLastKnownLocation(lua_State *state)
{
    return ScriptAPILua::PushVector(state, SystemOps::GetLastKnownLocation());
}

// Headings have their own support test, switch and state, asked of the same manager as locations,
// so a script has to check and enable the two separately.
int AIScriptAPI_System::areHeadingUpdatesSupported(lua_State *state)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    return SystemPushBoolean(state, manager != nullptr && manager->IsHeadingSupported());
}

int AIScriptAPI_System::areHeadingUpdatesEnabled(lua_State *state)
{
    LocationManager const *manager = SystemOps::GetLocationManager();
    return SystemPushBoolean(state, manager != nullptr && manager->IsHeadingEnabled());
}

// Works as enableLocationUpdates does: the result speaks for the request, and without a manager
// nothing is switched and the script reads false.
int AIScriptAPI_System::enableHeadingUpdates(lua_State *state)
{
    LocationManager *manager = SystemOps::GetLocationManager();
    return SystemPushBoolean(state,
                             manager != nullptr && manager->EnableHeading(ScriptAPILua::ToBoolean(state, 1)));
}

// Shares one SystemOps call with getLastKnownTrueHeading; the flag alone, false here and true
// there, selects which of the two headings is read.
int AIScriptAPI_System::getLastKnownHeading(lua_State *state)
{
    ScriptAPILua::PushNumber(state, SystemOps::GetLastKnownHeading(false));
    return 1;
}

int AIScriptAPI_System::getLastKnownTrueHeading(lua_State *state)
{
    ScriptAPILua::PushNumber(state, SystemOps::GetLastKnownHeading(true));
    return 1;
}

// A fixed answer that agrees with openPersistentStorageManager, which reports false as well.
// Scripts that test this first can skip the open call.
int AIScriptAPI_System::hasPersistentStorageManager(lua_State *state)
{
    return SystemPushBoolean(state, false);
}

// Always answers false, but is not without effect: when arguments are given, two IDs are stored in
// FileUtils before the answer. The table row lists no arguments for it.
int AIScriptAPI_System::openPersistentStorageManager(lua_State *state)
{
    // Called without arguments, it leaves the IDs set earlier as they are.
    if (lua_gettop(state) >= 1) {
        FileUtils::SetPersistentPoolUserID(ScriptAPILua::ToInteger(state, 1));
        FileUtils::SetPersistentPoolNuiSkeletonTrackingID(ScriptAPILua::ToInteger(state, 2));
    }
    // There is no persistent storage manager on this platform.
    return SystemPushBoolean(state, false);
}

// Returns nothing, and does nothing when there is no kernel. A target that reads as null is passed
// on as an empty text.
int AIScriptAPI_System::openURL(lua_State *state)
{
    // The kernel hands only http and https addresses to the host.
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->OpenURL(SystemArgumentText(state, 1), SystemArgumentText(state, 2));
    return 0;
}

// This and the next two bindings push the path as it comes from SystemOps; an empty path would
// reach the script as an empty text, so a script should test for that and not for nil.
int AIScriptAPI_System::getHomeDirectory(lua_State *state)
{
    return SystemPushString(state, SystemOps::GetHomeDirectory());
}

int AIScriptAPI_System::getDocumentsDirectory(lua_State *state)
{
    return SystemPushString(state, SystemOps::GetDocumentsDirectory());
}

int AIScriptAPI_System::getPicturesDirectory(lua_State *state)
{
    return SystemPushString(state, SystemOps::GetPicturesDirectory());
}

// The script passes its own table first, then the directory and the filter. The matches come back
// through that table, and the returned boolean only tells whether the search succeeded.
int AIScriptAPI_System::findFiles(lua_State *state)
{
    // The cast is valid only because a table handle is asked for by kind; a handle to another type
    // must not be treated as a table.
    auto *table =
        static_cast<AIVariable::Table *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleTable));
    return SystemPushBoolean(state, SystemOps::FindFiles(table, ScriptAPILua::ToString(state, 2),
                                                         ScriptAPILua::ToString(state, 3)));
}

// Same scheme as findFiles, but with no filter argument.
int AIScriptAPI_System::findDirectories(lua_State *state)
{
    auto *table =
        static_cast<AIVariable::Table *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleTable));
    return SystemPushBoolean(state, SystemOps::FindDirectories(table, ScriptAPILua::ToString(state, 2)));
}

// Nil marks a directory whose free space could not be read, which keeps it apart from a full disk
// that gives 0.
int AIScriptAPI_System::getDirectoryFreeSpace(lua_State *state)
{
    uint32_t kib = 0;
    // The size is used only after the call reports success, so the starting 0 is never passed off
    // as a measurement.
    if (!SystemOps::GetDirectoryFreeSpace(ScriptAPILua::ToString(state, 1), kib)) {
        lua_pushnil(state);
        return 1;
    }
    return SystemPushUnsigned(state, kib);
}

// Starts an installation and returns nothing, even when there is no kernel to ask. A script
// follows up with getInstallationStatus or isInstalled, passing the same pack URI.
int AIScriptAPI_System::install(lua_State *state)
{
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->Install(SystemArgumentText(state, 1));
    return 0;
}

// Without a kernel no pack counts as installed, and the script reads false.
int AIScriptAPI_System::isInstalled(lua_State *state)
{
    Kernel *kernel = Kernel::GetInstance();
    return SystemPushBoolean(state, kernel != nullptr && kernel->IsInstalled(SystemArgumentText(state, 1)));
}

// The status is a number that may have a fraction. Without a kernel it is 0, so a script that
// waits for it to rise would wait for as long as there is none.
int AIScriptAPI_System::getInstallationStatus(lua_State *state)
{
    Kernel *kernel = Kernel::GetInstance();
    ScriptAPILua::PushNumber(
        state, kernel != nullptr ? kernel->GetInstallationStatus(SystemArgumentText(state, 1)) : 0.0f);
    return 1;
}

// Passes on the pack URI and a configuration URI; the second becomes an empty text when it reads
// as null. False means either that there is no kernel or that the kernel's Launch reported
// failure, and the script cannot tell the two apart.
int AIScriptAPI_System::launch(lua_State *state)
{
    Kernel *kernel = Kernel::GetInstance();
    return SystemPushBoolean(state, kernel != nullptr && kernel->Launch(SystemArgumentText(state, 1),
                                                                        SystemArgumentText(state, 2)));
}

} // namespace Tovarin::EngineCore
