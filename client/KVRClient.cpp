/*
 * Lets a host drive the player through plain C calls, by turning each request into work on the
 * current PlayerClient, its option set, its game session or the kernel's first game.
 * KVRClient_Init creates the client and makes it current; a load or display call then chooses the
 * pack, KVRClient_RunOneFrame advances it, and KVRClient_Shutdown deletes it. The shared state is
 * that current client plus the kernel instance, so the lookup helpers return null while something
 * is absent and the calls built on them answer with false, zero, null, empty text or no action.
 * Settings go into the ClientOptionSet, and in general a setter does not touch the devices. Log
 * callbacks need no client, and pixel map calls work directly on the handle they are given.
 */
#include "client/KVRClient.h"

#include "client/ClientDeviceOptions.h"
#include "client/ClientGameSession.h"
#include "client/ClientOptionSet.h"
#include "client/PlayerClient.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "devices/INPDevice.h"
#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "foundation/GFXColor.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/SystemUtils.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelMap.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"

#include <cstring>

using Tovarin::ClientCore::ClientGameSession;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::ClientOptionSet;
using Tovarin::ClientCore::PlayerClient;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXPixelMap;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::Resource;
using Tovarin::EngineCore::ResourceFactory;
using Tovarin::EngineCore::String;

namespace {

constexpr char const *kFileScheme = "file://";
// Stands for the configuration address when the host gives none. It is used as a bare word and
// does not go through MakeAddress, which would turn it into a file address.
constexpr char const *kNoConfiguration = "none";

// Null once KVRClient_Shutdown has cleared the current client, so entry points test the result
// before using it.
PlayerClient *Client() { return PlayerClient::GetCurrent(); }

ClientGameSession *Session()
{
    PlayerClient *client = Client();
    return client != nullptr ? client->GetSession() : nullptr;
}

// Null when there is no client or the client has no option set; callers need one test for both
// cases.
ClientOptionSet *Options()
{
    PlayerClient *client = Client();
    return client != nullptr ? client->GetOptions() : nullptr;
}

// Game options whose values are floats keep their bit pattern.
constexpr int kOptionTexturesMipmapBias = 24;
constexpr int kOptionStereoscopic3DSeparation = 31;
constexpr int kOptionStereoscopic3DConvergence = 32;

// Hosts may pass null or "" for an argument they leave out; both count as not given.
bool IsEmptyText(char const *text) { return text == nullptr || text[0] == '\0'; }

// An address as given when it names its scheme, else a local file.
String MakeAddress(char const *text)
{
    String address(text);
    if (address.FindFirst("://") >= 0)
        return address;
    String local(kFileScheme);
    local += address;
    return local;
}

// Addresses are text inside an XML document: markup characters in a path
// or URL must not end the element or add variables.
String EscapeXMLText(String const &text)
{
    String escaped;
    // One pass over the source text. The ampersands that begin the replacements go into the result
    // alone, so they are not escaped a second time.
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        char c = text.GetAt(i);
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

// Wraps the pack and configuration addresses in two XML variables, for use beside a startup pack.
// Each address is completed by MakeAddress before it is escaped, so the scheme is looked for in
// the host's own text. The pack URL must not be empty; the caller checks that.
String BuildStartupEnvironment(char const *packURL, char const *configURL)
{
    String xml("<KVRStartUp><VE i=\"0\" n=\"Startup\">");
    xml += "<V t=\"2\" n=\"KVRStartUpOptions.PackURI\">";
    xml += EscapeXMLText(MakeAddress(packURL));
    xml += "</V><V t=\"2\" n=\"KVRStartUpOptions.ConfigURI\">";
    xml += EscapeXMLText(IsEmptyText(configURL) ? String(kNoConfiguration) : MakeAddress(configURL));
    xml += "</V></VE></KVRStartUp>";
    return xml;
}

// The kernel instance can exist before it is initialised. Callers get null in that state and treat
// it like a missing kernel.
Kernel *InitializedKernel()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel->IsInitialized() ? kernel : nullptr;
}

// The game at index 0 is the one the host's calls act on. Null until the kernel is initialised and
// has a game factory, and callers also allow for there being no game at that index.
Game *FirstGame()
{
    Kernel *kernel = InitializedKernel();
    if (kernel == nullptr || kernel->GetGameFactory() == nullptr)
        return nullptr;
    return kernel->GetGameFactory()->GetGameAt(0);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

KVRCLIENT_API bool KVRClient_Init(const char *workingDirectory)
{
    PlayerClient *client = nullptr;
    if (Memory::New(client) == nullptr)
        return false;
    // The client becomes current before its Init runs, so code reached from Init can already find
    // it. If Init then fails, the client stays current and KVRClient_Shutdown is still the call
    // that deletes it.
    PlayerClient::SetCurrent(client);
    if (!IsEmptyText(workingDirectory))
        client->SetWorkingDirectory(String(workingDirectory));
    return client->Init();
}

// Two ways to load. With a startup pack, that pack becomes the loading pack and the real pack
// travels in its environment. Without one, a client of the game type loads the pack directly.
// Other combinations do nothing, for example a pack URL alone when the client type is not the game
// type.
KVRCLIENT_API void KVRClient_LoadPack(const char *startupPack, const char *packURL, const char *configURL)
{
    PlayerClient *client = Client();
    if (client == nullptr)
        return;
    // The client type is read at this moment, so KVRClient_SetClientType has to come before this
    // call to have an effect on the choice.
    bool const direct = client->GetClientType() == PlayerClient::kClientTypeGame &&
                        IsEmptyText(startupPack) && !IsEmptyText(packURL);
    if (!direct) {
        if (IsEmptyText(startupPack))
            return;
        client->SetLoadingPackURL(String(startupPack));
        // A startup pack on its own is enough; the startup environment is then left as it was.
        if (IsEmptyText(packURL))
            return;
        client->SetStartupEnvironment(BuildStartupEnvironment(packURL, configURL));
        return;
    }
    if (ClientOptionSet *options = client->GetOptions()) {
        // The pack's own folder may hold a configuration file for it.
        String address = MakeAddress(packURL);
        int scheme = address.FindFirst("://");
        String path = address.Mid(uint32_t(scheme) + 3, address.GetLength() - uint32_t(scheme) - 3);
        int cut = path.FindLastOf("/\\");
        String folder = cut < 0 ? String("./") : path.Left(uint32_t(cut) + 1);
        // SetConfigFile reads the file at once, so its options are in place before the load
        // request below.
        options->SetConfigFile(folder + "KVRClient.cfg");
    }
    String configAddress = IsEmptyText(configURL) ? String(kNoConfiguration) : MakeAddress(configURL);
    // A direct load goes through the load request instead, so a loading pack left by an earlier
    // call is cleared first.
    client->SetLoadingPackURL(String());
    PlayerClient::OnLoadPackRequest(MakeAddress(packURL), configAddress, client);
}

KVRCLIENT_API void KVRClient_DisplayOption(const char *packURL)
{
    PlayerClient *client = Client();
    if (client == nullptr)
        return;
    // Once the type is no longer the game type, a later KVRClient_LoadPack without a startup pack
    // does nothing. The pack URL is stored as given, without the file scheme a direct load would
    // add.
    client->SetClientType(PlayerClient::kClientTypeOptions);
    client->SetLoadingPackURL(String(packURL));
}

KVRCLIENT_API void KVRClient_DisplayAbout(const char *packURL)
{
    PlayerClient *client = Client();
    if (client == nullptr)
        return;
    client->SetClientType(PlayerClient::kClientTypeAbout);
    client->SetLoadingPackURL(String(packURL));
}

KVRCLIENT_API bool KVRClient_RunOneFrame(void)
{
    PlayerClient *client = Client();
    // False has two meanings: there is no client, or the client itself returned false for this
    // frame.
    return client != nullptr && client->RunOneFrame();
}

KVRCLIENT_API void KVRClient_Pause(bool pause)
{
    // FirstGame looks at the kernel and not at the client, so the client is tested separately
    // here.
    if (Client() == nullptr)
        return;
    Game *game = FirstGame();
    if (game == nullptr)
        return;
    // The game's state is checked first, so repeating a request has no effect: a second pause does
    // not reach Game::Pause, nor does a resume of a game that is not paused.
    if (pause && !game->IsPaused())
        game->Pause();
    else if (!pause && game->IsPaused())
        game->Resume();
}

KVRCLIENT_API void KVRClient_Stop(void)
{
    PlayerClient *client = Client();
    if (client == nullptr)
        return;
    // This marks the stop but deletes nothing. KVRClient_Stopped answers true from now on, and the
    // client lives until KVRClient_Shutdown.
    client->SetStopRequested(true);
    Kernel::GetInstance()->SetWillShutdown();
}

KVRCLIENT_API void KVRClient_Shutdown(void)
{
    // Logging is switched on before the teardown, so that messages logged while the client is
    // destroyed are not held back by an earlier disable. This happens even when there is no
    // client.
    Log::Enable(true);
    PlayerClient *client = Client();
    // The current client is cleared before it is deleted. A call that comes back into this
    // interface during the destructor then finds no client instead of a half-destroyed one, and a
    // second shutdown returns early.
    PlayerClient::SetCurrent(nullptr);
    if (client == nullptr)
        return;
    // Both the client and the kernel are told of the stop before the deletion, so the destructor
    // runs with the shutdown already marked.
    client->SetStopRequested(true);
    Kernel::GetInstance()->SetWillShutdown();
    Memory::Delete(client);
}

KVRCLIENT_API bool KVRClient_Stopped(void)
{
    PlayerClient *client = Client();
    // No client answers false, not true, so a host that waits for the stop must ask before it
    // calls KVRClient_Shutdown.
    if (client == nullptr)
        return false;
    if (client->IsStopRequested() || client->IsFinished())
        return true;
    Game *game = FirstGame();
    // A paused game is not running either, hence the second test: pausing must not look like
    // stopping. While there is no game yet the answer is false.
    return game != nullptr && !game->IsRunning() && !game->IsPaused();
}

// ---------------------------------------------------------------------------
// Queries

KVRCLIENT_API bool KVRClient_IsFullScreen(void)
{
    PlayerClient *client = Client();
    return client != nullptr && client->IsFullscreen();
}

KVRCLIENT_API unsigned int KVRClient_GetCurrentFrame(void)
{
    if (Client() == nullptr)
        return 0;
    Game *game = FirstGame();
    // Zero is also the answer without a game, so it does not prove that a game has started.
    return game != nullptr ? game->GetFrameCounter() : 0;
}

KVRCLIENT_API int KVRClient_GetGPUCount(void)
{
    if (Client() == nullptr)
        return 0;
    Kernel *kernel = InitializedKernel();
    if (kernel == nullptr || kernel->GetGFXDevice() == nullptr)
        return 0;
    return int(kernel->GetGFXDevice()->GetGPUCount());
}

KVRCLIENT_API int KVRClient_GetTotalUserCount(void)
{
    Game *game = Client() != nullptr ? FirstGame() : nullptr;
    return game != nullptr ? int(game->GetPlayerCount()) : 0;
}

KVRCLIENT_API int KVRClient_GetLocalUserCount(void)
{
    Game *game = Client() != nullptr ? FirstGame() : nullptr;
    return game != nullptr ? int(game->GetLocalPlayerCount()) : 0;
}

KVRCLIENT_API bool KVRClient_GetWakeLock(void)
{
    return Client() != nullptr && Tovarin::EngineCore::SystemUtils::GetWakeLock();
}

// ---------------------------------------------------------------------------
// Set-up

KVRCLIENT_API void KVRClient_SetClientType(int type)
{
    if (PlayerClient *client = Client())
        client->SetClientType(type);
}

// The first call with a window only records it and its area. Later calls with the same window also
// move and resize the default render target, so that the picture follows the host's container.
KVRCLIENT_API void KVRClient_SetGraphicContainer(void *window, int left, int top, int right, int bottom)
{
    PlayerClient *client = Client();
    ClientOptionSet *options = Options();
    if (client == nullptr || options == nullptr)
        return;
    // The edges become a position and a size in 16 bits: left 10 and right 650 give x 10 and width
    // 640. Values are expected to lie between 0 and 65535, since the casts wrap around outside
    // that range.
    uint16_t const x = uint16_t(left);
    uint16_t const y = uint16_t(top);
    uint16_t const width = uint16_t(right - left);
    uint16_t const height = uint16_t(bottom - top);
    if (window != client->GetGraphicContainer()) {
        client->SetGraphicContainer(window);
        options->SetRenderingArea(x, y, width, height);
        return;
    }
    // The comparison has to come before the new area is stored; afterwards the values would be
    // equal and the target would not be resized.
    bool const changed = options->GetRenderingAreaX() != x || options->GetRenderingAreaY() != y ||
                         options->GetRenderingAreaWidth() != width ||
                         options->GetRenderingAreaHeight() != height;
    options->SetRenderingArea(x, y, width, height);
    Tovarin::EngineCore::GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    // The new area is stored by now in each case. In fullscreen the target is left alone, because
    // its size does not come from the container.
    if (!changed || device == nullptr || !device->IsInitialized() || client->IsFullscreen())
        return;
    Tovarin::EngineCore::GFXRenderTarget *target = device->GetDefaultRenderTarget();
    if (target != nullptr) {
        target->Reposition(x, y);
        target->Resize(width, height);
    }
}

// Stores the window that receives input, ties the input device to it unless a live device is in
// fullscreen, then passes the rectangle on to the client.
KVRCLIENT_API void KVRClient_SetInputContainer(void *window, int left, int top, int right, int bottom)
{
    PlayerClient *client = Client();
    if (client == nullptr || Options() == nullptr)
        return;
    client->SetInputContainer(window);
    Kernel *kernel = Kernel::GetInstance();
    Tovarin::EngineCore::GFXDevice *device = kernel->GetGFXDevice();
    // In fullscreen the input device keeps the window it has; the container and the rectangle are
    // still stored in the client.
    bool const fullscreenDevice = device != nullptr && device->IsInitialized() && client->IsFullscreen();
    if (!fullscreenDevice) {
        Tovarin::EngineCore::INPDevice *input = kernel->GetINPDevice();
        // Without a ready input device the call ends here, after the container is stored but
        // before the rectangle is passed on.
        if (input == nullptr || !input->IsInitialized())
            return;
        input->SetFocus(true);
        Tovarin::EngineCore::INPDevice::SetWindow(window);
        input->EnableMouseHandling();
        input->EnableKeyboardHandling();
        input->EnableJoypadHandling();
    }
    // Unlike the graphic container, the rectangle is passed as four edges in full int range, not
    // as a position and a size.
    client->SetInputRectangle(left, top, right, bottom);
}

// Stores one setting; no device is touched here. Area values set this way are also what
// KVRClient_SetGraphicContainer compares with, so calling that with the same window and the same
// numbers afterwards counts as no change and leaves the render target alone.
KVRCLIENT_API void KVRClient_SetOption(int kind, int value)
{
    ClientOptionSet *options = Options();
    if (options == nullptr)
        return;
    switch (kind) {
    case KVRClient_kOptionRenderingAreaX:
        options->SetRenderingAreaX(uint16_t(value));
        break;
    case KVRClient_kOptionRenderingAreaY:
        options->SetRenderingAreaY(uint16_t(value));
        break;
    case KVRClient_kOptionRenderingAreaWidth:
        options->SetRenderingAreaWidth(uint16_t(value));
        break;
    case KVRClient_kOptionRenderingAreaHeight:
        options->SetRenderingAreaHeight(uint16_t(value));
        break;
    case KVRClient_kOptionFullscreenAllowed:
        options->SetFullscreenAllowed(value != 0);
        break;
    case KVRClient_kOptionRenderLevelCappedAtOne:
        options->SetRenderLevelCapped(value != 0);
        break;
    case KVRClient_kOptionHostAntiAliasingLevel:
        // The value is signed and the narrowing keeps -1, the level that turns anti-aliasing off.
        options->SetHostAntialiasingLevel(int16_t(value));
        break;
    case KVRClient_kOptionHostShadowsOff:
        options->SetHostShadowsOff(value);
        break;
    case KVRClient_kOptionHostPostEffectsOff:
        options->SetHostPostEffectsOff(value);
        break;
    case KVRClient_kOptionHostValue:
        options->SetHostValue(value);
        break;
    default:
        // An unknown kind is ignored without a report to the host.
        break;
    }
}

KVRCLIENT_API void KVRClient_SetGameOption(int option, float value)
{
    ClientOptionSet *options = Options();
    if (options == nullptr)
        return;
    // Whole-number options drop the fraction: 2.9 is stored as 2. The step through int32_t matters
    // for negative values, since converting a negative float straight to an unsigned type is
    // undefined: -1.5 becomes -1 and is stored as 0xFFFFFFFF. The value must fit in an int32_t.
    uint32_t stored = uint32_t(int32_t(value));
    // For these three options the converted number is replaced by the float's own bits, so 0.5 is
    // stored as 0x3F000000 and not as 0. Whoever reads the option must turn the bits back the same
    // way. A new float option has to be added to this test or it loses its fraction.
    if (option == kOptionTexturesMipmapBias || option == kOptionStereoscopic3DSeparation ||
        option == kOptionStereoscopic3DConvergence)
        std::memcpy(&stored, &value, sizeof(stored));
    options->SetGameOption(uint32_t(option), stored);
}

KVRCLIENT_API void KVRClient_SetFullscreen(bool fullscreen)
{
    if (ClientOptionSet *options = Options())
        Tovarin::ClientCore::ApplyDisplayMode(options, fullscreen);
}

KVRCLIENT_API bool KVRClient_OnGraphicContextLost(void)
{
    return Client() != nullptr && Kernel::GetInstance()->HandleGraphicContextLoss();
}

// ---------------------------------------------------------------------------
// Host callbacks

KVRCLIENT_API void KVRClient_SetOpenURLCallback(KVRClient_OpenURLCallback callback, void *userData)
{
    PlayerClient *client = Client();
    // The callback is held by the HTTP manager and nothing is remembered here: a call made before
    // the net link and its manager exist is dropped and has to be repeated.
    if (client == nullptr || client->GetNetLink() == nullptr ||
        client->GetNetLink()->GetHTTPManager() == nullptr)
        return;
    client->GetNetLink()->GetHTTPManager()->SetOpenURLCallback(callback, userData);
}

KVRCLIENT_API void KVRClient_SetWakeUpConnectionCallback(KVRClient_WakeUpConnectionCallback callback,
                                                         void *userData)
{
    PlayerClient *client = Client();
    // As with the URL callback, this is dropped when there is no net link yet.
    if (client != nullptr && client->GetNetLink() != nullptr)
        client->GetNetLink()->SetWakeUpConnectionCallback(callback, userData);
}

KVRCLIENT_API void KVRClient_SetPlayOverlayMovieCallback(KVRClient_PlayOverlayMovieCallback callback,
                                                         void *userData)
{
    if (PlayerClient *client = Client())
        client->SetPlayOverlayMovieCallback(callback, userData);
}

KVRCLIENT_API void KVRClient_SetStopOverlayMovieCallback(KVRClient_StopOverlayMovieCallback callback,
                                                         void *userData)
{
    if (PlayerClient *client = Client())
        client->SetStopOverlayMovieCallback(callback, userData);
}

KVRCLIENT_API void KVRClient_OnOverlayMovieStopped(void)
{
    // The host's movie has ended: the game forgets it. Stopping calls the
    // host's stop callback, which may report the stop again from inside:
    // that report is the one being handled.
    static bool stopping = false;
    Game *game = Client() != nullptr ? FirstGame() : nullptr;
    if (game == nullptr || stopping)
        return;
    // Without the flag, a report from inside the stop callback would enter StopOverlayMovie a
    // second time. It is a plain static, so it covers nested calls on one thread and not calls
    // from several threads.
    stopping = true;
    game->StopOverlayMovie();
    stopping = false;
}

KVRCLIENT_API void KVRClient_SetLogCallbacks(KVRClient_LogCallback message, KVRClient_LogCallback warning,
                                             KVRClient_LogCallback error)
{
    // These belong to the log and not to a client, so a host can set them before KVRClient_Init
    // and receive the messages of the start as well.
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

KVRCLIENT_API void KVRClient_SetDisplayBindCallback(KVRClient_DisplayBindCallback callback, void *userData)
{
    if (Client() == nullptr)
        return;
    // Dropped while the kernel is not initialised, so the host has to set it after that point.
    if (Kernel *kernel = InitializedKernel())
        kernel->SetDisplayBindCallback(callback, userData);
}

// ---------------------------------------------------------------------------
// HUD and events: they go through the client's game session.

KVRCLIENT_API bool KVRClient_CallHUDAction(const char *action, unsigned short argCount, const char **args)
{
    ClientGameSession *session = Session();
    return session != nullptr && session->QueueHUDActionCall(action, argCount, args);
}

KVRCLIENT_API bool KVRClient_InstallCurrentUserEventHook(const char *aiModel, const char *handler,
                                                         KVRClient_CurrentUserEventHook callback,
                                                         void *userData)
{
    ClientGameSession *session = Session();
    // A null callback is refused instead of removing a hook;
    // KVRClient_UninstallCurrentUserEventHook is the way to remove one.
    if (session == nullptr || callback == nullptr)
        return false;
    // The host sees the arguments as opaque records; the session hands them
    // as the same 16-byte KVRX::AIVariable records.
    auto hook = reinterpret_cast<ClientGameSession::CurrentUserEventHook>(callback);
    return session->InstallCurrentUserEventHook(aiModel, handler, hook, userData);
}

KVRCLIENT_API void KVRClient_UninstallCurrentUserEventHook(const char *aiModel, const char *handler)
{
    if (ClientGameSession *session = Session())
        session->UninstallCurrentUserEventHook(aiModel, handler);
}

KVRCLIENT_API bool KVRClient_SendEventToCurrentUser(const char *aiModel, const char *handler, int argCount,
                                                    const void *args)
{
    ClientGameSession *session = Session();
    Game *game = session != nullptr ? session->GetGame() : nullptr;
    if (game == nullptr)
        return false;
    Tovarin::EngineCore::GamePlayer *user = game->GetCurrentPlayer();
    // With no current player, the event is addressed to the game's default player ID, so it can
    // still be sent.
    uint32_t const userID = user != nullptr ? user->GetID() : game->GetDefaultPlayerID();
    // The count is narrowed to 8 bits, so it must lie between 0 and 255, and args must point to
    // that many AIVariable records: 256 would be passed on as 0.
    return session->SendEventToCurrentUser(userID, aiModel, handler, uint8_t(argCount),
                                           static_cast<KVRX::AIVariable const *>(args));
}

KVRCLIENT_API bool KVRClient_FlushEvents(void)
{
    ClientGameSession *session = Session();
    // The session holds the events, but the game comes from the kernel; both must be there.
    Game *game = session != nullptr ? FirstGame() : nullptr;
    if (game == nullptr)
        return false;
    Kernel *kernel = Kernel::GetInstance();
    // The game is made current for the handlers that run during the flush. Afterwards the current
    // game is set to null and not to its former value, so this call belongs between frames and not
    // inside code that relies on a current game.
    kernel->SetCurrentGame(game);
    // Each call hands one of the session's two event buffers over.
    session->FlushHostEvents(game->GetMessageManager());
    session->FlushHostEvents(game->GetMessageManager());
    // Both buffers must have been handed over before this step; events handed over later would
    // wait for another flush.
    if (game->GetMessageManager() != nullptr)
        game->GetMessageManager()->FlushAIMessages();
    kernel->SetCurrentGame(nullptr);
    return true;
}

KVRCLIENT_API bool KVRClient_RegisterFunction(const char *name, const KVRClient_Function *function)
{
    if (Client() == nullptr || IsEmptyText(name) || function == nullptr)
        return false;
    // Registration needs an initialised kernel. A false result leaves nothing registered, and the
    // host may try again later.
    Kernel *kernel = InitializedKernel();
    return kernel != nullptr && kernel->RegisterClientFunction(String(name), function);
}

KVRCLIENT_API void KVRClient_UnregisterFunction(const char *name)
{
    if (Client() == nullptr || IsEmptyText(name))
        return;
    if (Kernel *kernel = InitializedKernel())
        kernel->UnregisterClientFunction(String(name));
}

// ---------------------------------------------------------------------------
// Virtual keyboard: the users' HUD focus.

namespace {

// The game whose local users the host's virtual keyboard serves.
Game *SessionGame()
{
    ClientGameSession *session = Session();
    return session != nullptr ? session->GetGame() : nullptr;
}

// The focused component of a local user when it is an edit, else null.
HUDElement *FocusedEdit(GamePlayer const *user)
{
    // Reading, changing and validating the keyboard text all choose their users through this test,
    // so they agree on who is typing.
    HUDTree *tree = user != nullptr ? user->GetHUDTree() : nullptr;
    HUDElement *focus = tree != nullptr ? tree->GetFocusedComponent() : nullptr;
    return focus != nullptr && focus->IsEdit() ? focus : nullptr;
}

// A copy of the text handed out, valid until the next call.
String &VirtualKeyboardText()
{
    // The string is static because KVRClient_GetVirtualKeyboardText returns a pointer into it,
    // which must outlive that call. It is one buffer for the whole process.
    static String text;
    return text;
}

// The handle must come from KVRClient_GetPixelMapHandle, which converts to GFXPixelMap before the
// pointer becomes a void pointer. A void pointer made from another type, even a base class, need
// not convert back correctly. Null stays null.
GFXPixelMap *PixelMap(void *handle) { return static_cast<GFXPixelMap *>(handle); }

} // namespace

KVRCLIENT_API bool KVRClient_IsVirtualKeyboardNeeded(void)
{
    Game *game = SessionGame();
    if (game == nullptr)
        return false;
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        GamePlayer const *user = game->GetLocalPlayerAt(i);
        HUDTree const *tree = user != nullptr ? user->GetHUDTree() : nullptr;
        // One local user who needs the keyboard is enough. The question goes to the HUD tree
        // itself and not through FocusedEdit.
        if (tree != nullptr && tree->IsVirtualKeyboardNeeded())
            return true;
    }
    return false;
}

KVRCLIENT_API void KVRClient_OnVirtualKeyboardTextChanged(const char *text)
{
    Game *game = SessionGame();
    if (game == nullptr)
        return;
    // Null counts as empty text and so clears the edits.
    String value(text != nullptr ? text : "");
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i)
        if (HUDElement *edit = FocusedEdit(game->GetLocalPlayerAt(i)))
            edit->EditSetText(value);
}

KVRCLIENT_API const char *KVRClient_GetVirtualKeyboardText(void)
{
    String &text = VirtualKeyboardText();
    // The buffer is emptied before anything else, so text from an earlier call does not survive,
    // even when there is no game now.
    text = String();
    Game *game = SessionGame();
    if (game == nullptr)
        return "";
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        // The first local user with a focused edit decides, even when that edit is empty: if user
        // 0 has an empty edit and user 1 has "abc", the answer is "".
        if (HUDElement const *edit = FocusedEdit(game->GetLocalPlayerAt(i))) {
            if (edit->GetEditText().IsEmpty())
                return "";
            // The text is copied, so the pointer stays good when the edit changes or goes away,
            // until the next call resets the buffer.
            text = edit->GetEditText();
            return text.GetBuffer();
        }
    }
    return "";
}

KVRCLIENT_API void KVRClient_OnVirtualKeyboardValidate(void)
{
    Game *game = SessionGame();
    if (game == nullptr)
        return;
    for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
        GamePlayer const *user = game->GetLocalPlayerAt(i);
        // A non-null result also proves that the user has a HUD tree, so the next line can use it
        // without a test. Taking the focus away ends the input; focused components that are not
        // edits keep their focus.
        if (FocusedEdit(user) != nullptr)
            user->GetHUDTree()->SetFocusedComponent(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Pixel maps: a handle is the pixel map resource itself.

KVRCLIENT_API void *KVRClient_GetPixelMapHandle(const char *name)
{
    Kernel *kernel = Client() != nullptr ? InitializedKernel() : nullptr;
    if (kernel == nullptr || IsEmptyText(name))
        return nullptr;
    ResourceFactory *factory = kernel->GetResourceFactory();
    String resourceName(name);
    // Only a pixel map already held is handed out: nothing is loaded here.
    if (factory == nullptr ||
        !factory->IsResourceLoaded(Resource::kTypePixelMap, resourceName, kernel->GetPackName()))
        return nullptr;
    Resource *resource = factory->GetResource(Resource::kTypePixelMap, resourceName, String(), false);
    // The type must be checked before the cast below, because treating another kind of resource as
    // a pixel map would be invalid. A mismatch gives the resource back with Release, while a
    // handle that is handed out is not released here.
    if (resource != nullptr && resource->GetType() != Resource::kTypePixelMap) {
        // A temporary resource of another kind under the same name.
        resource->Release();
        return nullptr;
    }
    // The cast to GFXPixelMap comes before the conversion to a void pointer, which is what
    // PixelMap relies on to turn the handle back.
    return static_cast<GFXPixelMap *>(resource);
}

KVRCLIENT_API bool KVRClient_LockPixelMap(void *handle)
{
    GFXPixelMap *map = PixelMap(handle);
    // The host locks a map, works on its pixels and then calls KVRClient_UnlockPixelMap. The pixel
    // functions below do not test for the lock themselves, so a false result here has to be
    // respected by the host.
    return map != nullptr && map->Lock();
}

KVRCLIENT_API int KVRClient_GetPixelMapWidth(void *handle)
{
    return handle != nullptr ? PixelMap(handle)->GetWidth() : 0;
}

KVRCLIENT_API int KVRClient_GetPixelMapHeight(void *handle)
{
    return handle != nullptr ? PixelMap(handle)->GetHeight() : 0;
}

KVRCLIENT_API void KVRClient_GetPixelMapPixel(void *handle, int x, int y, unsigned char *r, unsigned char *g,
                                              unsigned char *b, unsigned char *a)
{
    // Outside the map (or without one) the pixel reads as zeros rather than
    // reading past the buffer.
    uint32_t rgba = 0;
    GFXPixelMap const *map = PixelMap(handle);
    // The range is tested on the full ints before the casts; otherwise x = 65536 would wrap around
    // and read column 0.
    if (map != nullptr && x >= 0 && y >= 0 && x < map->GetWidth() && y < map->GetHeight())
        rgba = map->GetPixel(uint16_t(x), uint16_t(y)).GetR8G8B8A8();
    unsigned char *components[] = {r, g, b, a};
    // Red sits in the top byte and alpha in the lowest, so the shifts are 24, 16, 8 and 0:
    // 0x11223344 gives r 0x11, g 0x22, b 0x33 and a 0x44. A null pointer skips its component, so
    // the host can ask for just the ones it needs.
    for (int i = 0; i < 4; ++i)
        if (components[i] != nullptr)
            *components[i] = static_cast<unsigned char>(rgba >> (24 - 8 * i));
}

KVRCLIENT_API void KVRClient_SetPixelMapPixel(void *handle, int x, int y, unsigned char r, unsigned char g,
                                              unsigned char b, unsigned char a)
{
    GFXPixelMap *map = PixelMap(handle);
    // Writes outside the map are ignored, under the same range rule as reads.
    if (map == nullptr || x < 0 || y < 0 || x >= map->GetWidth() || y >= map->GetHeight())
        return;
    GFXColor colour;
    // Packs in the order KVRClient_GetPixelMapPixel unpacks: 255, 128, 0, 255 becomes 0xFF8000FF.
    // The casts come before the shifts because a byte is promoted to a signed int, and a red of
    // 128 or more would be shifted into its sign bit.
    colour.SetR8G8B8A8(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a);
    map->SetPixel(uint16_t(x), uint16_t(y), colour);
}

KVRCLIENT_API void KVRClient_SetPixelMapPixels(void *handle, const void *pixels)
{
    GFXPixelMap *map = PixelMap(handle);
    // No size is passed along, so the host's buffer must cover the whole map.
    if (map != nullptr)
        map->SetPixels(pixels);
}

KVRCLIENT_API void KVRClient_UnlockPixelMap(void *handle)
{
    GFXPixelMap *map = PixelMap(handle);
    if (map != nullptr)
        map->Unlock(true);
}

// ---------------------------------------------------------------------------
// Hosts on other platforms.

KVRCLIENT_API void KVRClient_Android_AddFileAccessibleFromAPK(void) {}
// The entry points from here to the end have empty bodies or return a fixed answer. They take no
// parameters and change no state, so calling them has no effect on the client.
KVRCLIENT_API void KVRClient_Android_FlushAsyncRenderer(void) {}
KVRCLIENT_API void KVRClient_Android_InitializeAsyncRenderer(void) {}
KVRCLIENT_API void KVRClient_Android_InitializeSoundDevice(void) {}
KVRCLIENT_API void KVRClient_Android_OnKeyboardKeyPressed(void) {}
KVRCLIENT_API void KVRClient_Android_OnKeyboardKeyReleased(void) {}
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCaptureStartCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCaptureStopCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCapturedImage(void) {}
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceCount(void) {}
KVRCLIENT_API void KVRClient_Android_SetCameraDeviceName(void) {}
KVRCLIENT_API void KVRClient_Android_SetDeviceIPAddress(void) {}
KVRCLIENT_API void KVRClient_Android_SetDeviceModel(void) {}
KVRCLIENT_API void KVRClient_Android_SetDeviceName(void) {}
KVRCLIENT_API void KVRClient_Android_SetDeviceUUID(void) {}
KVRCLIENT_API void KVRClient_Android_SetEnableHeadingCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetEnableLocationCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetHeadingSupported(void) {}
KVRCLIENT_API void KVRClient_Android_SetJoypadButtonPressure(void) {}
KVRCLIENT_API void KVRClient_Android_SetJoypadStickAxis(void) {}
KVRCLIENT_API void KVRClient_Android_SetJoypadType(void) {}
KVRCLIENT_API void KVRClient_Android_SetLocationSupported(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundDeviceInitializeCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundDeviceShutdownCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundLoadCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundPauseCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundPlayCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundResumeCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundSetLoopingCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundSetPitchCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundSetVolumeCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundStopCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSoundUnloadCallback(void) {}
KVRCLIENT_API void KVRClient_Android_SetSystemLanguage(void) {}
KVRCLIENT_API void KVRClient_Android_SetVibrateCallback(void) {}
KVRCLIENT_API void KVRClient_Android_ShutdownSoundDevice(void) {}
KVRCLIENT_API void KVRClient_Android_UpdateHeading(void) {}
KVRCLIENT_API void KVRClient_Android_UpdateLocation(void) {}
KVRCLIENT_API void KVRClient_Flash_OnKeyboardKeyPressed(void) {}
KVRCLIENT_API void KVRClient_Flash_OnKeyboardKeyReleased(void) {}
KVRCLIENT_API void KVRClient_Flash_OnMouseButtonPressed(void) {}
KVRCLIENT_API void KVRClient_Flash_OnMouseButtonReleased(void) {}
KVRCLIENT_API void KVRClient_Flash_OnMouseMoved(void) {}
KVRCLIENT_API void KVRClient_Flash_OnMouseWheel(void) {}
KVRCLIENT_API void KVRClient_Flash_SetFocus(void) {}
KVRCLIENT_API void KVRClient_NaCl_OnKeyboardKeyPressed(void) {}
KVRCLIENT_API void KVRClient_NaCl_OnKeyboardKeyReleased(void) {}
KVRCLIENT_API void KVRClient_NaCl_OnMouseButtonPressed(void) {}
KVRCLIENT_API void KVRClient_NaCl_OnMouseButtonReleased(void) {}
KVRCLIENT_API void KVRClient_NaCl_OnMouseMoved(void) {}
KVRCLIENT_API void KVRClient_NaCl_OnMouseWheel(void) {}
KVRCLIENT_API void KVRClient_NaCl_SetFocus(void) {}
KVRCLIENT_API void KVRClient_NaCl_SetModuleInstance(void) {}
KVRCLIENT_API void KVRClient_Wii_SetHomeButtonCallback(void) {}
KVRCLIENT_API void KVRClient_WinRT_SetGraphicContainerXAML(void) {}
KVRCLIENT_API void KVRClient_WinRT_SetInputContainerXAML(void) {}
// A query must return something, and false tells the host not to count on multi-touch.
KVRCLIENT_API bool KVRClient_XNA_IsMultiTouchEnabled(void) { return false; }
KVRCLIENT_API void KVRClient_XNA_OnDeviceMoved(void) {}
KVRCLIENT_API void KVRClient_XNA_OnKeyboardKeyPressed(void) {}
KVRCLIENT_API void KVRClient_XNA_OnKeyboardKeyReleased(void) {}
KVRCLIENT_API void KVRClient_XNA_OnMouseButtonPressed(void) {}
KVRCLIENT_API void KVRClient_XNA_OnMouseButtonReleased(void) {}
KVRCLIENT_API void KVRClient_XNA_OnMouseMoved(void) {}
KVRCLIENT_API void KVRClient_XNA_OnMouseWheel(void) {}
KVRCLIENT_API void KVRClient_XNA_OnTouchesChanged(void) {}
// The same fixed answer as the XNA query above.
KVRCLIENT_API bool KVRClient_iPhone_IsMultiTouchEnabled(void) { return false; }
KVRCLIENT_API void KVRClient_iPhone_OnDeviceMoved(void) {}
KVRCLIENT_API void KVRClient_iPhone_OnMouseButtonPressed(void) {}
KVRCLIENT_API void KVRClient_iPhone_OnMouseButtonReleased(void) {}
KVRCLIENT_API void KVRClient_iPhone_OnMouseMoved(void) {}
KVRCLIENT_API void KVRClient_iPhone_OnTouchesChanged(void) {}
