// The native callbacks of the packages that are not built yet: each of them
// writes no results and returns 0, so that a plug-in calling one gets no
// answer rather than a crash. When a package's callbacks are written, its
// line below becomes empty ("#define KVRX_PENDING_hud(function)") and its
// own file defines AINativeAPI::hud_... instead.

#include "scriptapi/native/AINativeAPI.h"

namespace Tovarin::EngineCore {

#define KVRX_PENDING(package, function)                                                                      \
    int AINativeAPI::package##_##function(int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 0; }

#define KVRX_PENDING_animation(function)
#define KVRX_PENDING_application(function)
#define KVRX_PENDING_cache(function)
#define KVRX_PENDING_camera(function)
#define KVRX_PENDING_collider(function)
#define KVRX_PENDING_debug(function)
#define KVRX_PENDING_dynamics(function)
#define KVRX_PENDING_group(function)
#define KVRX_PENDING_hashtable(function)
#define KVRX_PENDING_hud(function)
#define KVRX_PENDING_input(function)
#define KVRX_PENDING_light(function)
#define KVRX_PENDING_log(function)
#define KVRX_PENDING_math(function)
#define KVRX_PENDING_mesh(function)
#define KVRX_PENDING_microphone(function)
#define KVRX_PENDING_music(function)
#define KVRX_PENDING_navigation(function)
#define KVRX_PENDING_network(function)
#define KVRX_PENDING_object(function)
#define KVRX_PENDING_pixelmap(function)
#define KVRX_PENDING_projector(function)
#define KVRX_PENDING_scene(function)
#define KVRX_PENDING_sensor(function)
#define KVRX_PENDING_server(function)
#define KVRX_PENDING_session(function)
#define KVRX_PENDING_sfx(function)
#define KVRX_PENDING_shape(function)
#define KVRX_PENDING_sound(function)
#define KVRX_PENDING_string(function)
#define KVRX_PENDING_system(function) KVRX_PENDING(system, function)
#define KVRX_PENDING_table(function)
#define KVRX_PENDING_user(function)
#define KVRX_PENDING_video(function)
#define KVRX_PENDING_xml(function)

#define KVRX_API_FUNCTION(package, function, id) KVRX_PENDING_##package(function)
#define KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK(package, function, id)
#include "script/plugin/KVRXAPIFunctions.inc"
#undef KVRX_API_FUNCTION_WITHOUT_ENGINE_CALLBACK
#undef KVRX_API_FUNCTION

} // namespace Tovarin::EngineCore
