/*
 * Binds the video capture functions to Lua as the `video` package. Each entry point reads its
 * arguments from the Lua stack and then works either through VideoOps or on the device that
 * VideoOps::GetDevice returns. That device may be null, in which case setters do nothing and the
 * flip getter answers false. Setters record desired values on the device, while the width and
 * height getters ask VideoOps for the capture's own size.
 */
#include "scriptapi/lua/AIScriptAPI_Video.h"

#include "devices/VIDDevice.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/VideoOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using Vid = AIScriptAPI_Video;

// Columns hold the script name, the function, the result names and the argument names. The result
// text is empty exactly where the function returns 0, so both must change together when a
// signature changes.
ScriptAPIFunction const aVideoFunctions[] = {
    {"getCaptureDeviceCount", Vid::getCaptureDeviceCount, "nCount", "", "", 0},
    {"getCaptureDeviceNameAt", Vid::getCaptureDeviceNameAt, "sName", "nIndex", "", 0},
    {"setActiveCaptureDevice", Vid::setActiveCaptureDevice, "", "nIndex", "", 0},
    {"startCaptureToPixelMap", Vid::startCaptureToPixelMap, "bOK", "sPixelMapName", "", 0},
    {"stopCapture", Vid::stopCapture, "", "", "", 0},
    {"getCaptureWidth", Vid::getCaptureWidth, "nWidth", "", "", 0},
    {"getCaptureHeight", Vid::getCaptureHeight, "nHeight", "", "", 0},
    {"getCaptureHorizontalFlip", Vid::getCaptureHorizontalFlip, "bFlip", "", "", 0},
    {"setCaptureWidth", Vid::setCaptureWidth, "", "nWidth", "", 0},
    {"setCaptureHeight", Vid::setCaptureHeight, "", "nHeight", "", 0},
    {"setCaptureRate", Vid::setCaptureRate, "", "nRate", "", 0},
    {"setCaptureHorizontalFlip", Vid::setCaptureHorizontalFlip, "", "bFlip", "", 0},
};

// Pushes the captured image's width or height; 0 unless a capture runs.
int VideoPushImageSide(lua_State *state, bool height)
{
    // The flag picks the side: false gives the width, true the height.
    ScriptAPILua::PushUnsigned(state, VideoOps::GetCaptureSide(height));
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Video::GetPackage()
{
    // Built on the first call and kept until the program ends, so later calls return the same
    // package.
    static ScriptAPIPackage package("video", "", aVideoFunctions);
    return package;
}

int AIScriptAPI_Video::getCaptureDeviceCount(lua_State *state)
{
    ScriptAPILua::PushUnsigned(state, VideoOps::GetCaptureDeviceCount());
    return 1;
}

int AIScriptAPI_Video::getCaptureDeviceNameAt(lua_State *state)
{
    // Lua copies the text, so the name need not outlive this call; a null name is pushed as nil.
    lua_pushstring(state, VideoOps::GetCaptureDeviceName(ScriptAPILua::ToByte(state, 1)));
    return 1;
}

int AIScriptAPI_Video::setActiveCaptureDevice(lua_State *state)
{
    // The device keeps its choice while a capture runs.
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredDevice(ScriptAPILua::ToByte(state, 1));
    return 0;
}

int AIScriptAPI_Video::startCaptureToPixelMap(lua_State *state)
{
    ScriptAPILua::PushBoolean(state, VideoOps::StartCaptureToPixelMap(ScriptAPILua::ToString(state, 1)));
    return 1;
}

int AIScriptAPI_Video::stopCapture(lua_State *)
{
    VideoOps::StopCapture();
    return 0;
}

int AIScriptAPI_Video::getCaptureWidth(lua_State *state) { return VideoPushImageSide(state, false); }

int AIScriptAPI_Video::getCaptureHeight(lua_State *state) { return VideoPushImageSide(state, true); }

int AIScriptAPI_Video::getCaptureHorizontalFlip(lua_State *state)
{
    // The null test comes first and cuts the expression short, so a missing device reads as not
    // flipped.
    VIDDevice const *device = VideoOps::GetDevice();
    ScriptAPILua::PushBoolean(state, device != nullptr && device->CaptureGetHorizontalFlip());
    return 1;
}

int AIScriptAPI_Video::setCaptureWidth(lua_State *state)
{
    // Sets a wish rather than the current size: after setCaptureWidth(320), getCaptureWidth still
    // reports what GetCaptureSide finds, which need not be 320.
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredWidth(VideoOps::ToCaptureSide(ScriptAPILua::ToNumber(state, 1)));
    return 0;
}

int AIScriptAPI_Video::setCaptureHeight(lua_State *state)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredHeight(VideoOps::ToCaptureSide(ScriptAPILua::ToNumber(state, 1)));
    return 0;
}

int AIScriptAPI_Video::setCaptureRate(lua_State *state)
{
    // The rate has its own conversion from the Lua number, separate from the one shared by width
    // and height.
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredRate(VideoOps::ToCaptureRate(ScriptAPILua::ToNumber(state, 1)));
    return 0;
}

int AIScriptAPI_Video::setCaptureHorizontalFlip(lua_State *state)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetHorizontalFlip(ScriptAPILua::ToBoolean(state, 1));
    return 0;
}

} // namespace Tovarin::EngineCore
