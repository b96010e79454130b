#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `video` package: the capture devices, the capture's device, size,
// rate and mirroring, and streaming the captured picture into a pixel map.
class AIScriptAPI_Video
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getCaptureDeviceCount(lua_State *state);
    static int getCaptureDeviceNameAt(lua_State *state);
    static int setActiveCaptureDevice(lua_State *state);
    static int startCaptureToPixelMap(lua_State *state);
    static int stopCapture(lua_State *state);
    static int getCaptureWidth(lua_State *state);
    static int getCaptureHeight(lua_State *state);
    static int getCaptureHorizontalFlip(lua_State *state);
    static int setCaptureWidth(lua_State *state);
    static int setCaptureHeight(lua_State *state);
    static int setCaptureRate(lua_State *state);
    static int setCaptureHorizontalFlip(lua_State *state);
};

} // namespace Tovarin::EngineCore
