/*
 * Declares the functions that Lua scripts reach as one package, as static members of a class that
 * holds no data. Apart from GetPackage, each member has the signature Lua expects of a C function:
 * it takes the state whose stack carries arguments and results, and returns the number of results.
 * Forward declarations stand in for the Lua and package headers, so including this one pulls in
 * neither.
 */
#pragma once

// Only pointers to the state appear below, so the bare declaration is enough; code that calls Lua
// needs the real Lua header as well.
struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `system` package: the operating system and its language, the
// graphics adapter and its capabilities, display modes, the kind of
// client, the host's configuration strings and functions, the clipboard,
// local date and time, location and heading, user folders, file searches,
// free disk space, URLs and packs.
class AIScriptAPI_System
{
public:
    // Returns a reference, so the package has to outlive its callers; the table and user packages
    // do this with a function-local static.
    static ScriptAPIPackage &GetPackage();

    // These have to stay static: a Lua C function is a plain function pointer, and a non-static
    // member with its hidden object argument would not convert to one.
    static int getOSType(lua_State *state);
    static int getOSVersion(lua_State *state);
    static int getOSVersionString(lua_State *state);
    // Also getLanguage.
    static int getOSLanguage(lua_State *state);
    static int getGPUModelDescription(lua_State *state);
    static int getGPUDriverDescription(lua_State *state);
    static int getGPUCapability(lua_State *state);
    static int getDeviceUniqueIdentifier(lua_State *state);
    static int getDeviceModel(lua_State *state);
    static int getDeviceName(lua_State *state);
    static int getSupportedScreenResolutionCount(lua_State *state);
    static int getSupportedScreenResolutionAt(lua_State *state);
    static int getCurrentScreenResolution(lua_State *state);
    static int getCurrentScreenPixelAspectRatio(lua_State *state);
    static int getCurrentScreenPixelDensity(lua_State *state);
    static int getClientType(lua_State *state);
    static int getClientConfigString(lua_State *state);
    static int callClientFunction(lua_State *state);
    static int setWakeLock(lua_State *state);
    static int getClipboardText(lua_State *state);
    static int setClipboardText(lua_State *state);
    static int getYear(lua_State *state);
    static int getMonth(lua_State *state);
    static int getDayOfMonth(lua_State *state);
    static int getDayOfWeek(lua_State *state);
    static int getTimeOfDay(lua_State *state);
    static int getUnixTimestampString(lua_State *state);
    static int areLocationUpdatesSupported(lua_State *state);
    static int areLocationUpdatesEnabled(lua_State *state);
    static int enableLocationUpdates(lua_State *state);
    static int getLastKnownLocation(lua_State *state);
    static int areHeadingUpdatesSupported(lua_State *state);
    static int areHeadingUpdatesEnabled(lua_State *state);
    static int enableHeadingUpdates(lua_State *state);
    static int getLastKnownHeading(lua_State *state);
    static int getLastKnownTrueHeading(lua_State *state);
    static int hasPersistentStorageManager(lua_State *state);
    static int openPersistentStorageManager(lua_State *state);
    static int openURL(lua_State *state);
    static int getHomeDirectory(lua_State *state);
    static int getDocumentsDirectory(lua_State *state);
    static int getPicturesDirectory(lua_State *state);
    static int findFiles(lua_State *state);
    static int findDirectories(lua_State *state);
    static int getDirectoryFreeSpace(lua_State *state);
    static int install(lua_State *state);
    static int isInstalled(lua_State *state);
    static int getInstallationStatus(lua_State *state);
    static int launch(lua_State *state);
};

} // namespace Tovarin::EngineCore
