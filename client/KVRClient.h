/*
 * Declares the calls a host makes and the callback types it can hand in, in a form that both C and
 * C++ compile. Host and player share no class or structure layout here: windows and pixel maps
 * pass as void pointers, and script functions as pointers to a type that is not defined here. The
 * option kinds are the one set of numbers both sides must agree on. The functions fall into groups
 * for life cycle, queries, set-up, callbacks, events, text input and pixel maps, followed by
 * entries for hosts on other platforms.
 */
#pragma once

// The player's exported C interface. A host (the player program's own entry,
// or any program that embeds the player) creates the one client, starts
// packs, drives frames, sets options and callbacks and talks to the running
// game through these functions. Every function works on the process-wide
// current client and returns 0, false, null or "" when there is none. Texts
// are zero-terminated UTF-8, booleans one byte, handles opaque pointers.
// Call them from the thread that runs the frames.

#ifdef __cplusplus
#define KVRCLIENT_API extern "C" __attribute__((visibility("default")))
#else
#include <stdbool.h>
// C does not mangle names, so this branch needs no extern "C". The visibility attribute is the
// same in both, so the symbol stays exported even when the library is built with hidden visibility
// by default.
#define KVRCLIENT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
namespace KVRX {
// A forward declaration is enough because the interface passes just pointers to it; a host that
// fills in one of these records needs the engine's own definition.
struct AIFunction;
}
// The alias gives C++ and C the same type name, so a single prototype of
// KVRClient_RegisterFunction serves both languages.
typedef KVRX::AIFunction KVRClient_Function;
#else
// In C the structure stays incomplete: a C host can store and pass the pointer, but cannot create
// a record, copy one or take its size.
typedef struct KVRClient_Function KVRClient_Function;
#endif

typedef void (*KVRClient_OpenURLCallback)(const char *url, const char *target, void *userData);
typedef bool (*KVRClient_WakeUpConnectionCallback)(void *userData);
// PlayerClient hands the result straight back to the game that asked for the movie, and answers
// false itself when no callback is set.
typedef bool (*KVRClient_PlayOverlayMovieCallback)(const char *movieAddress, void *userData);
typedef void (*KVRClient_StopOverlayMovieCallback)(void *userData);
// This is the one callback type besides the stop-free signatures that carries no user data, so a
// host that needs context while logging must keep it in its own globals.
typedef void (*KVRClient_LogCallback)(int category, const char *text);
// The display number is one byte, so it ranges from 0 to 255.
typedef bool (*KVRClient_DisplayBindCallback)(unsigned char display, void *userData);
// (argument count, the first of that many 16-byte KVRX::AIVariable records,
// user data).
typedef void (*KVRClient_CurrentUserEventHook)(unsigned char argCount, const void *args, void *userData);

// Option kinds of KVRClient_SetOption.
enum
{
    // The kinds are single bits: 1 to 32 are bits 0 to 5, and 256 to 2048 are bits 8 to 11. A host
    // has these numbers compiled in, so renumbering one breaks programs that were built against
    // the old value.
    KVRClient_kOptionRenderingAreaX = 1,
    KVRClient_kOptionRenderingAreaY = 2,
    KVRClient_kOptionRenderingAreaWidth = 4,
    KVRClient_kOptionRenderingAreaHeight = 8,
    KVRClient_kOptionFullscreenAllowed = 16,
    KVRClient_kOptionRenderLevelCappedAtOne = 32,
    // The numbering jumps from 32 to 256; 64 and 128 have no name in this list.
    KVRClient_kOptionHostAntiAliasingLevel = 256,
    KVRClient_kOptionHostShadowsOff = 512,
    KVRClient_kOptionHostPostEffectsOff = 1024,
    KVRClient_kOptionHostValue = 2048
};

// ---- Life cycle -------------------------------------------------------------
KVRCLIENT_API bool KVRClient_Init(const char *workingDirectory);
KVRCLIENT_API void KVRClient_LoadPack(const char *startupPack, const char *packURL, const char *configURL);
KVRCLIENT_API void KVRClient_DisplayOption(const char *packURL);
KVRCLIENT_API void KVRClient_DisplayAbout(const char *packURL);
// The explicit void matters to C callers: before C23, empty parentheses would leave the arguments
// unchecked by the compiler.
KVRCLIENT_API bool KVRClient_RunOneFrame(void);
KVRCLIENT_API void KVRClient_Pause(bool pause);
KVRCLIENT_API void KVRClient_Stop(void);
KVRCLIENT_API void KVRClient_Shutdown(void);
KVRCLIENT_API bool KVRClient_Stopped(void);

// ---- Queries ----------------------------------------------------------------
KVRCLIENT_API bool KVRClient_IsFullScreen(void);
KVRCLIENT_API unsigned int KVRClient_GetCurrentFrame(void);
KVRCLIENT_API int KVRClient_GetGPUCount(void);
KVRCLIENT_API int KVRClient_GetTotalUserCount(void);
KVRCLIENT_API int KVRClient_GetLocalUserCount(void);
KVRCLIENT_API bool KVRClient_GetWakeLock(void);

// ---- Set-up -----------------------------------------------------------------
KVRCLIENT_API void KVRClient_SetClientType(int type);
// The window is a void pointer so that a host needs no SDL header, but PlayerClient casts its
// graphic container to SDL_Window without a check. Pass an SDL_Window or null. The rectangle is
// given by its edges, unlike the rendering area options, which take a position and a size.
KVRCLIENT_API void KVRClient_SetGraphicContainer(void *window, int left, int top, int right, int bottom);
// PlayerClient compares the input container with the window that has SDL's keyboard focus, so this
// must be an SDL_Window too. With null the graphic container takes the input.
KVRCLIENT_API void KVRClient_SetInputContainer(void *window, int left, int top, int right, int bottom);
KVRCLIENT_API void KVRClient_SetOption(int kind, int value);
KVRCLIENT_API void KVRClient_SetGameOption(int option, float value);
KVRCLIENT_API void KVRClient_SetFullscreen(bool fullscreen);
KVRCLIENT_API bool KVRClient_OnGraphicContextLost(void);

// ---- Host callbacks (null removes) ------------------------------------------
KVRCLIENT_API void KVRClient_SetOpenURLCallback(KVRClient_OpenURLCallback callback, void *userData);
KVRCLIENT_API void KVRClient_SetWakeUpConnectionCallback(KVRClient_WakeUpConnectionCallback callback,
                                                         void *userData);
// Set the movie callbacks before a pack starts. PlayerClient attaches its movie hooks to a game
// while starting it, and just for those callbacks that are set at that moment.
KVRCLIENT_API void KVRClient_SetPlayOverlayMovieCallback(KVRClient_PlayOverlayMovieCallback callback,
                                                         void *userData);
KVRCLIENT_API void KVRClient_SetStopOverlayMovieCallback(KVRClient_StopOverlayMovieCallback callback,
                                                         void *userData);
KVRCLIENT_API void KVRClient_OnOverlayMovieStopped(void);
// The three receivers are set in one call, so changing one means passing the other two again; a
// null in their place would remove them.
KVRCLIENT_API void KVRClient_SetLogCallbacks(KVRClient_LogCallback message, KVRClient_LogCallback warning,
                                             KVRClient_LogCallback error);
KVRCLIENT_API void KVRClient_SetDisplayBindCallback(KVRClient_DisplayBindCallback callback, void *userData);

// ---- HUD and events ---------------------------------------------------------
KVRCLIENT_API bool KVRClient_CallHUDAction(const char *action, unsigned short argCount, const char **args);
// A hook is named by the pair of model and handler. The callback receives its argument count in
// one byte, so it can see at most 255 arguments, although KVRClient_SendEventToCurrentUser takes
// an int.
KVRCLIENT_API bool KVRClient_InstallCurrentUserEventHook(const char *aiModel, const char *handler,
                                                         KVRClient_CurrentUserEventHook callback,
                                                         void *userData);
// Neither the callback nor its user data is passed here, so a host must remember both names to
// take a hook away.
KVRCLIENT_API void KVRClient_UninstallCurrentUserEventHook(const char *aiModel, const char *handler);
KVRCLIENT_API bool KVRClient_SendEventToCurrentUser(const char *aiModel, const char *handler, int argCount,
                                                    const void *args);
KVRCLIENT_API bool KVRClient_FlushEvents(void);
KVRCLIENT_API bool KVRClient_RegisterFunction(const char *name, const KVRClient_Function *function);
KVRCLIENT_API void KVRClient_UnregisterFunction(const char *name);

// ---- Virtual keyboard -------------------------------------------------------
KVRCLIENT_API bool KVRClient_IsVirtualKeyboardNeeded(void);
KVRCLIENT_API void KVRClient_OnVirtualKeyboardTextChanged(const char *text);
// The text is read-only and this interface has no call to give it back, so do not free it; copy it
// if it is needed later.
KVRCLIENT_API const char *KVRClient_GetVirtualKeyboardText(void);
KVRCLIENT_API void KVRClient_OnVirtualKeyboardValidate(void);

// ---- Pixel maps (a handle is the pixel map resource) ------------------------
KVRCLIENT_API void *KVRClient_GetPixelMapHandle(const char *name);
// Check the result: the pixel calls below return nothing, so this is the place where a failure can
// be seen.
KVRCLIENT_API bool KVRClient_LockPixelMap(void *handle);
KVRCLIENT_API int KVRClient_GetPixelMapWidth(void *handle);
KVRCLIENT_API int KVRClient_GetPixelMapHeight(void *handle);
// No result tells whether the pixel was read, so give the four bytes known values before the call.
KVRCLIENT_API void KVRClient_GetPixelMapPixel(void *handle, int x, int y, unsigned char *r, unsigned char *g,
                                              unsigned char *b, unsigned char *a);
KVRCLIENT_API void KVRClient_SetPixelMapPixel(void *handle, int x, int y, unsigned char r, unsigned char g,
                                              unsigned char b, unsigned char a);
// No length is passed and so none can be checked; the buffer has to cover the whole map, its width
// times its height in pixels.
KVRCLIENT_API void KVRClient_SetPixelMapPixels(void *handle, const void *pixels);
KVRCLIENT_API void KVRClient_UnlockPixelMap(void *handle);

// ---- Hosts on other platforms: these do nothing in this player -------------
KVRCLIENT_API void KVRClient_Android_AddFileAccessibleFromAPK(void);
KVRCLIENT_API void KVRClient_Android_FlushAsyncRenderer(void);
KVRCLIENT_API void KVRClient_Android_InitializeAsyncRenderer(void);
KVRCLIENT_API void KVRClient_Android_InitializeSoundDevice(void);
KVRCLIENT_API void KVRClient_Android_OnKeyboardKeyPressed(void);
KVRCLIENT_API void KVRClient_Android_OnKeyboardKeyReleased(void);
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCaptureStartCallback(void);
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCaptureStopCallback(void);
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCapturedImage(void);
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCount(void);
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceName(void);
KVRCLIENT_API void KVRClient_Android_SetDeviceIPAddress(void);
KVRCLIENT_API void KVRClient_Android_SetDeviceModel(void);
KVRCLIENT_API void KVRClient_Android_SetDeviceName(void);
KVRCLIENT_API void KVRClient_Android_SetDeviceUUID(void);
KVRCLIENT_API void KVRClient_Android_SetEnableHeadingCallback(void);
KVRCLIENT_API void KVRClient_Android_SetEnableLocationCallback(void);
KVRCLIENT_API void KVRClient_Android_SetHeadingSupported(void);
KVRCLIENT_API void KVRClient_Android_SetJoypadButtonPressure(void);
KVRCLIENT_API void KVRClient_Android_SetJoypadStickAxis(void);
KVRCLIENT_API void KVRClient_Android_SetJoypadType(void);
KVRCLIENT_API void KVRClient_Android_SetLocationSupported(void);
KVRCLIENT_API void KVRClient_Android_SetSoundDeviceInitializeCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundDeviceShutdownCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundLoadCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundPauseCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundPlayCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundResumeCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundSetLoopingCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundSetPitchCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundSetVolumeCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundStopCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSoundUnloadCallback(void);
KVRCLIENT_API void KVRClient_Android_SetSystemLanguage(void);
KVRCLIENT_API void KVRClient_Android_SetVibrateCallback(void);
KVRCLIENT_API void KVRClient_Android_ShutdownSoundDevice(void);
KVRCLIENT_API void KVRClient_Android_UpdateHeading(void);
KVRCLIENT_API void KVRClient_Android_UpdateLocation(void);
KVRCLIENT_API void KVRClient_Flash_OnKeyboardKeyPressed(void);
KVRCLIENT_API void KVRClient_Flash_OnKeyboardKeyReleased(void);
KVRCLIENT_API void KVRClient_Flash_OnMouseButtonPressed(void);
KVRCLIENT_API void KVRClient_Flash_OnMouseButtonReleased(void);
KVRCLIENT_API void KVRClient_Flash_OnMouseMoved(void);
KVRCLIENT_API void KVRClient_Flash_OnMouseWheel(void);
KVRCLIENT_API void KVRClient_Flash_SetFocus(void);
KVRCLIENT_API void KVRClient_NaCl_OnKeyboardKeyPressed(void);
KVRCLIENT_API void KVRClient_NaCl_OnKeyboardKeyReleased(void);
KVRCLIENT_API void KVRClient_NaCl_OnMouseButtonPressed(void);
KVRCLIENT_API void KVRClient_NaCl_OnMouseButtonReleased(void);
KVRCLIENT_API void KVRClient_NaCl_OnMouseMoved(void);
KVRCLIENT_API void KVRClient_NaCl_OnMouseWheel(void);
KVRCLIENT_API void KVRClient_NaCl_SetFocus(void);
KVRCLIENT_API void KVRClient_NaCl_SetModuleInstance(void);
KVRCLIENT_API void KVRClient_Wii_SetHomeButtonCallback(void);
KVRCLIENT_API void KVRClient_WinRT_SetGraphicContainerXAML(void);
KVRCLIENT_API void KVRClient_WinRT_SetInputContainerXAML(void);
// This and the iPhone query are the two entries of the group with a result, so unlike the others
// they must return a definite value.
KVRCLIENT_API bool KVRClient_XNA_IsMultiTouchEnabled(void);
KVRCLIENT_API void KVRClient_XNA_OnDeviceMoved(void);
KVRCLIENT_API void KVRClient_XNA_OnKeyboardKeyPressed(void);
KVRCLIENT_API void KVRClient_XNA_OnKeyboardKeyReleased(void);
KVRCLIENT_API void KVRClient_XNA_OnMouseButtonPressed(void);
KVRCLIENT_API void KVRClient_XNA_OnMouseButtonReleased(void);
KVRCLIENT_API void KVRClient_XNA_OnMouseMoved(void);
KVRCLIENT_API void KVRClient_XNA_OnMouseWheel(void);
KVRCLIENT_API void KVRClient_XNA_OnTouchesChanged(void);
KVRCLIENT_API bool KVRClient_iPhone_IsMultiTouchEnabled(void);
KVRCLIENT_API void KVRClient_iPhone_OnDeviceMoved(void);
KVRCLIENT_API void KVRClient_iPhone_OnMouseButtonPressed(void);
KVRCLIENT_API void KVRClient_iPhone_OnMouseButtonReleased(void);
KVRCLIENT_API void KVRClient_iPhone_OnMouseMoved(void);
KVRCLIENT_API void KVRClient_iPhone_OnTouchesChanged(void);
