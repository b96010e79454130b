// The native callbacks of the packages that are not built yet: each of them
// writes no results and returns 0, so that a plug-in calling one gets no
// answer rather than a crash. When a package's callbacks are written, its
// line below becomes empty ("#define KVRX_PENDING_hud(function)") and its
// own file defines AINativeAPI::hud_... instead.

#include "scriptapi/native/AINativeAPI.h"

namespace Tovarin::EngineCore {

#define KVRX_PENDING(package, function)                                                                      \
    int AINativeAPI::package##_##function(int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 0; }

#define KVRX_PENDING_animation(function) KVRX_PENDING(animation, function)
#define KVRX_PENDING_application(function) KVRX_PENDING(application, function)
#define KVRX_PENDING_cache(function) KVRX_PENDING(cache, function)
#define KVRX_PENDING_camera(function) KVRX_PENDING(camera, function)
#define KVRX_PENDING_collider(function) KVRX_PENDING(collider, function)
#define KVRX_PENDING_debug(function) KVRX_PENDING(debug, function)
#define KVRX_PENDING_dynamics(function) KVRX_PENDING(dynamics, function)
#define KVRX_PENDING_group(function)
#define KVRX_PENDING_hashtable(function) KVRX_PENDING(hashtable, function)
#define KVRX_PENDING_hud(function) KVRX_PENDING(hud, function)
#define KVRX_PENDING_input(function) KVRX_PENDING(input, function)
#define KVRX_PENDING_light(function) KVRX_PENDING(light, function)
#define KVRX_PENDING_log(function) KVRX_PENDING(log, function)
#define KVRX_PENDING_math(function) KVRX_PENDING(math, function)
#define KVRX_PENDING_mesh(function) KVRX_PENDING(mesh, function)
#define KVRX_PENDING_microphone(function) KVRX_PENDING(microphone, function)
#define KVRX_PENDING_music(function) KVRX_PENDING(music, function)
#define KVRX_PENDING_navigation(function) KVRX_PENDING(navigation, function)
#define KVRX_PENDING_network(function) KVRX_PENDING(network, function)
#define KVRX_PENDING_object(function)
#define KVRX_PENDING_pixelmap(function) KVRX_PENDING(pixelmap, function)
#define KVRX_PENDING_projector(function) KVRX_PENDING(projector, function)
#define KVRX_PENDING_scene(function) KVRX_PENDING(scene, function)
#define KVRX_PENDING_sensor(function) KVRX_PENDING(sensor, function)
#define KVRX_PENDING_server(function) KVRX_PENDING(server, function)
#define KVRX_PENDING_session(function) KVRX_PENDING(session, function)
#define KVRX_PENDING_sfx(function) KVRX_PENDING(sfx, function)
#define KVRX_PENDING_shape(function) KVRX_PENDING(shape, function)
#define KVRX_PENDING_sound(function) KVRX_PENDING(sound, function)
#define KVRX_PENDING_string(function) KVRX_PENDING(string, function)
#define KVRX_PENDING_system(function) KVRX_PENDING(system, function)
#define KVRX_PENDING_table(function) KVRX_PENDING(table, function)
#define KVRX_PENDING_user(function) KVRX_PENDING(user, function)
#define KVRX_PENDING_video(function) KVRX_PENDING(video, function)
#define KVRX_PENDING_xml(function) KVRX_PENDING(xml, function)

// Of the object and group packages, only these are still to come (the
// others are in AINativeAPI_Object.cpp).
KVRX_PENDING(object, sendEvent)
KVRX_PENDING(object, postEvent)
KVRX_PENDING(object, addAIModel)
KVRX_PENDING(object, removeAIModel)
KVRX_PENDING(object, getAIModelCount)
KVRX_PENDING(object, getAIModelNameAt)
KVRX_PENDING(object, hasAIModel)
KVRX_PENDING(object, hasAIEventHandler)
KVRX_PENDING(object, getAIVariable)
KVRX_PENDING(object, setAIVariable)
KVRX_PENDING(object, getAIState)
KVRX_PENDING(object, setSoundBank)
KVRX_PENDING(object, setAnimBank)
KVRX_PENDING(object, getChildAt)
KVRX_PENDING(object, getStaticHandle)
KVRX_PENDING(object, fromStaticHandle)
KVRX_PENDING(object, releaseStaticHandle)
KVRX_PENDING(object, sendEventImmediate)
KVRX_PENDING(object, enableAIModel)
KVRX_PENDING(group, getSubObjectAt)

#define KVRX_API_FUNCTION(package, function, id) KVRX_PENDING_##package(function)
#define KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK(package, function, id)
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK
#undef KVRX_API_FUNCTION

} // namespace Tovarin::EngineCore
