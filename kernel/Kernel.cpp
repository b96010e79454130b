/*
 * Starts the engine's services, runs and draws the games frame by frame, and takes everything down
 * again in dependency order. Init builds the services through CreateServices and hands a partial
 * start-up to Shutdown, so both ways out share one teardown. RunOneFrame updates time, files and
 * input, steps each running game, then makes it current while Render draws it through RenderGame.
 * The current game, the main render target and the last script error objects are counted
 * references held by the kernel. The renderer is made lazily on the open graphics device and must
 * go before that device closes, which a shutdown hook ensures.
 */
#include "kernel/Kernel.h"

#include "devices/INPDevice.h"
#include "devices/LocationManager.h"
#include "devices/MOVPlayer.h"
#include "devices/SNDDevice.h"
#include "devices/VIDDevice.h"
#include "files/FileManager.h"
#include "files/Localization.h"
#include "files/ResourceFactory.h"
#include "foundation/Crc32.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/Perlin.h"
#include "foundation/StringManager.h"
#include "foundation/SystemUtils.h"
#include "foundation/Timer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceShutdownHook.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXParticleSystemUpdater.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModelFactory.h"
#include "renderer/Renderer.h"
#include "scene/SceneDynamicsManager.h"
#include "scene/SceneFactory.h"
#include "scene/SceneOceanUpdater.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/Script.h"
#include "scriptapi/lua/AIScriptAPI.h"
#include "scriptapi/native/AINativeAPI.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace Tovarin::EngineCore {

namespace {

// Together with the poll interval this allows about 5000 / 100 = 50 flushes before the rest is
// cancelled. The warning prints it in whole seconds by integer division, so a value such as 1500
// would be reported as 1 s.
constexpr std::chrono::milliseconds kPendingResourceWait(5000);
constexpr std::chrono::milliseconds kPendingResourcePoll(100);

// The thread number Linux itself uses, asked for by system call, and not the pthread handle, which
// is a different value.
uint32_t GetCurrentThreadID() { return uint32_t(syscall(SYS_gettid)); }

} // namespace

// The string manager is made first, so that it outlives the kernel's strings.
Kernel::Kernel()
{
    StringManager::GetInstance();
    // The thread that first calls GetInstance is recorded as the main thread, so that first call
    // has to come from it.
    iMainThreadID = GetCurrentThreadID();
}

Kernel::~Kernel()
{
    // Does nothing if Init never succeeded or Shutdown has already run, which is why the file
    // manager and resource factory are still dealt with separately below. The context loss lists
    // are emptied after it, because buffers and textures destroyed on the way take themselves out
    // of those lists.
    Shutdown();
    hClientFunctions.RemoveAll(true);
    hClientOptions.RemoveAll(true);
    aLossVertexBuffers.RemoveAll(true);
    aLossIndexBuffers.RemoveAll(true);
    aLossTextures.RemoveAll(true);
    // Made on first use, or through CreateFileManager, without Init.
    Memory::Delete(pResourceFactory);
    DestroyFileManager();
}

bool Kernel::CreateFileManager()
{
    // True means that a file manager exists, not that this call made it.
    if (pFileManager != nullptr)
        return true;
    return Memory::New(pFileManager) != nullptr;
}

// The packs it destroys unlist themselves through the kernel's file manager,
// so the pointer is cleared only once it is gone.
void Kernel::DestroyFileManager()
{
    if (pFileManager == nullptr)
        return;
    // Deleting through a local copy keeps the member set while the destructor runs, so
    // GetFileManager still answers for the packs.
    FileManager *fileManager = pFileManager;
    Memory::Delete(fileManager);
    pFileManager = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void Kernel::SetServiceTraceCallback(ServiceTraceCallback callback, void *user)
{
    // Has to be set before Init for the start-up calls to be seen. The user pointer is handed back
    // as given, so it must stay valid as long as the callback is installed.
    pServiceTraceCallback = callback;
    pServiceTraceUser = user;
}

void Kernel::TraceService(char const *service, bool created) const
{
    if (pServiceTraceCallback != nullptr)
        pServiceTraceCallback(service, created, pServiceTraceUser);
}

// A service that cannot be allocated stays null; its users test for it.
template <class T, class... Args> void Kernel::CreateService(T *&pointer, char const *service, Args &&...args)
{
    // The extra arguments go to the service's constructor. A failure is logged and start-up goes
    // on; CreateServices tests the pointers at its end.
    if (Memory::New(pointer, std::forward<Args>(args)...) == nullptr) {
        Log::ErrorF(LogCategory::kDebug, "Not enough memory to create the %s.", service);
        return;
    }
    TraceService(service, true);
}

template <class T> void Kernel::DestroyService(T *&pointer, char const *service)
{
    // A service that was never made leaves no trace call, so undoing a partial start-up reports
    // just what had been created.
    if (pointer == nullptr)
        return;
    Memory::Delete(pointer);
    TraceService(service, false);
}

void Kernel::RegisterLogCategories()
{
    // A name's position gives its category number: "Debug" is 1, "Rendering" 2 and "Network" 10.
    // Inserting a name in the middle would renumber those after it. Numbers already registered are
    // skipped, so a second Init can run this again.
    static char const *const kNames[] = {"Debug", "Rendering", "Load/Save", "Import", "Scripting",
                                         "Game",  "Sound",     "Export",    "Editor", "Network"};
    for (int i = 0; i < int(sizeof(kNames) / sizeof(kNames[0])); ++i)
        if (!Log::IsCategoryRegistered(i + 1))
            Log::RegisterCategory(i + 1, kNames[i]);
}

bool Kernel::Init(Mode mode)
{
    // A second call keeps the mode of the first; the new argument is ignored until after a
    // Shutdown.
    if (bInitialized)
        return true;
    eMode = mode;

    Crc32::Init();
    Math::Init();
    Perlin::Init();
    Log::Init();
    SystemUtils::Init();
    RegisterLogCategories();

    // Started before the services and shut down after them, so it is there for as long as they
    // are.
    SceneDynamicsManager::Init();
    TraceService("dynamics library", true);

    bool complete = CreateServices();

    // Shutdown leaves the scene to render as it was, so this is where one from an earlier run is
    // dropped. The work path is emptied too: a path set before Init is lost and must be set
    // afterwards.
    pCurrentGame = nullptr;
    pSceneToRenderOnMainRenderTarget = nullptr;
    pMainRenderTarget = nullptr;
    pMainRenderer = nullptr;
    iLastAIErrorScriptLine = 0;
    pLastAIErrorScript = nullptr;
    pLastAIErrorModel = nullptr;
    sWorkPath.Empty();

    Log::MessageF(LogCategory::kDebug, "KVRKernel initialized (memory used: %d, main thread ID: %p)",
                  int(Memory::GetAllocSize()), reinterpret_cast<void *>(uintptr_t(iMainThreadID)));
    // Set before the result is tested, because Shutdown returns at once on a kernel that is not
    // initialised and would leave the partial start-up in place.
    bInitialized = true;
    if (!complete) {
        // A kernel without one of its services would fail later, far from
        // the cause: undo the start-up and report it now.
        Log::Error(LogCategory::kDebug,
                   "KVRKernel initialization failed: not enough memory for its services.");
        Shutdown();
        return false;
    }
    return true;
}

bool Kernel::CreateServices()
{
    CreateService(pMainTimer, "main timer");
    if (pMainTimer != nullptr)
        pMainTimer->Reset();
    CreateService(pObjectFactory, "object factory", ObjectFactory::kDefaultPoolSize);
    CreateService(pObjectModelFactory, "object model factory");
    // A factory already made by GetResourceFactory is kept with what it holds, and gets no
    // creation trace.
    if (pResourceFactory == nullptr)
        CreateService(pResourceFactory, "resource factory");
    CreateService(pSceneFactory, "scene factory");
    CreateService(pGameFactory, "game factory");

    CreateService(pGFXDevice, "graphics device");
    // The renderer holds buffers and textures made on the device: a device
    // shut down on its own (its options restart it) takes the renderer
    // along, and the next one asked for is made on the device's new session.
    SetGFXDeviceShutdownHook(
        [](GFXDevice &device, void *user) {
            // The lambda captures nothing and receives the kernel as its user pointer. Comparing
            // the devices keeps the shutdown of some other device from taking the main renderer
            // with it.
            auto *kernel = static_cast<Kernel *>(user);
            if (&device == kernel->pGFXDevice)
                kernel->DestroyService(kernel->pMainRenderer, "main renderer");
        },
        this);
    CreateService(pINPDevice, "input device");
    CreateService(pSNDDevice, "sound device");
    CreateService(pMoviePlayer, "movie player");
    CreateService(pVideoDevice, "video device");
    if (pVideoDevice != nullptr)
        pVideoDevice->Init();

    CreateService(pParticleSystemUpdater, "particle updater");
    CreateService(pSceneOceanUpdater, "ocean updater");

    CreateService(pScriptAPI, "script API");
    CreateService(pNativeAPI, "native API");

    if (CreateFileManager())
        TraceService("file manager", true);
    else
        Log::Error(LogCategory::kDebug, "Not enough memory to create the file manager.");
    CreateService(pLocationManager, "location manager");
    CreateService(pLocalization, "localisation tables");
    CreateService(pNetworkInfos, "network information");

    // Creation carries on after a failure, so several missing services each log their own line
    // before this single test makes Init fail.
    return pMainTimer && pObjectFactory && pObjectModelFactory && pResourceFactory && pSceneFactory &&
           pGameFactory && pGFXDevice && pINPDevice && pSNDDevice && pMoviePlayer && pVideoDevice &&
           pParticleSystemUpdater && pSceneOceanUpdater && pScriptAPI && pNativeAPI && pLocationManager &&
           pNetworkInfos;
}

void Kernel::Shutdown()
{
    if (!bInitialized)
        return;

    // Comes first, while the services are still in place for loads that can yet finish.
    WaitForPendingResources();

    // Goes while the device is still open, since it holds buffers and textures made on it. When
    // the device shuts down below, the hook finds no renderer and does nothing.
    DestroyService(pMainRenderer, "main renderer");
    iLastAIErrorScriptLine = 0;
    SetLastAIErrorScript(nullptr);
    SetLastAIErrorModel(nullptr);
    SetCurrentGame(nullptr);
    SetMainRenderTarget(nullptr);
    // No script call is running any more; drop what an aborted one left.
    AIInstance::EmptyRunningInstanceStack();

    if (pSNDDevice != nullptr)
        pSNDDevice->Shutdown();
    if (pVideoDevice != nullptr && pVideoDevice->IsCapturing())
        pVideoDevice->CaptureStop();
    // Closes the device but keeps the object: the resources are released later, in
    // DestroyServices, and the device itself is destroyed after them.
    if (pGFXDevice != nullptr)
        pGFXDevice->Shutdown();

    // The games go ahead of the scene, object and resource factories that DestroyServices
    // destroys.
    DestroyService(pGameFactory, "game factory");
    DestroyService(pMainTimer, "main timer");

    DestroyServices();

    SceneDynamicsManager::Shutdown();
    TraceService("dynamics library", false);

    // The rasteriser is not among the services of CreateServices, so it is shut down and traced
    // just when it is found running.
    if (GFXFont::HasRasteriserLibrary()) {
        GFXFont::Shutdown();
        TraceService("font rasteriser", false);
    }

    ClearNamesAndOptions();

    SystemUtils::Shutdown();
    Log::Shutdown();

    // With both flags cleared, the kernel can be initialised again in the same process.
    bInitialized = false;
    bWillShutdown = false;
}

// Resources still waiting for their data are given a few seconds to finish;
// a download that never completes must not hang the exit, so what is left
// then is cancelled.
void Kernel::WaitForPendingResources()
{
    if (pResourceFactory == nullptr)
        return;
    // A steady clock is used so that a change of the system time neither cuts the wait short nor
    // stretches it.
    auto const deadline = std::chrono::steady_clock::now() + kPendingResourceWait;
    // The flush comes before the deadline test, so pending loads get at least one attempt, and an
    // exit with nothing pending does not sleep at all.
    while (pResourceFactory->FlushLoadPendingResources() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            uint32_t cancelled = pResourceFactory->CancelLoadPendingResources();
            Log::WarningF(LogCategory::kDebug,
                          "Shutdown: cancelled %u resource load(s) still pending after %d s", cancelled,
                          int(kPendingResourceWait.count() / 1000));
            return;
        }
        std::this_thread::sleep_for(kPendingResourcePoll);
    }
}

void Kernel::DestroyServices()
{
    // The four dumps run before the first factory is destroyed, so each still finds the other
    // three in place.
    if (pObjectFactory != nullptr)
        pObjectFactory->DumpContent();
    if (pObjectModelFactory != nullptr)
        pObjectModelFactory->DumpContent();
    if (pResourceFactory != nullptr)
        pResourceFactory->DumpContent();
    if (pSceneFactory != nullptr)
        pSceneFactory->DumpContent();
    // What holds objects goes before the objects, and objects before the
    // resources they hold.
    DestroyService(pObjectModelFactory, "object model factory");
    DestroyService(pSceneFactory, "scene factory");
    DestroyService(pObjectFactory, "object factory");
    DestroyService(pResourceFactory, "resource factory");

    DestroyService(pScriptAPI, "script API");
    DestroyService(pNativeAPI, "native API");
    DestroyService(pNetworkInfos, "network information");
    DestroyService(pLocalization, "localisation tables");
    if (pFileManager != nullptr) {
        DestroyFileManager();
        TraceService("file manager", false);
    }

    DestroyService(pLocationManager, "location manager");
    DestroyService(pSceneOceanUpdater, "ocean updater");
    DestroyService(pParticleSystemUpdater, "particle updater");
    DestroyService(pVideoDevice, "video device");
    DestroyService(pMoviePlayer, "movie player");
    if (pINPDevice != nullptr && pINPDevice->IsInitialized())
        pINPDevice->Shutdown();
    DestroyService(pINPDevice, "input device");
    DestroyService(pSNDDevice, "sound device");
    if (pGFXDevice != nullptr && pGFXDevice->IsInitialized())
        pGFXDevice->Shutdown();
    DestroyService(pGFXDevice, "graphics device");
    // The hook holds a pointer to this kernel, so it is removed once the device that could call it
    // is gone.
    SetGFXDeviceShutdownHook(nullptr, nullptr);
}

void Kernel::ClearNamesAndOptions()
{
    // The client functions are not cleared here: they survive a Shutdown and a new Init, and go
    // with the kernel itself.
    sWorkPath.Empty();
    sAlternativeWorkPath.Empty();
    sDataProfileName.Empty();
    sStartupDataProfileName.Empty();
    sDefaultPackName.Empty();
    aPackNames.RemoveAll(true);
    hClientOptions.RemoveAll(true);
}

// ---------------------------------------------------------------------------
// Frames

bool Kernel::RunOneFrame()
{
    if (!bInitialized)
        return false;
    // Stops the games but does not shut the kernel down; that call is left to the main loop, which
    // sees false on this and every later turn until then.
    if (bWillShutdown) {
        SetCurrentGame(nullptr);
        if (pGameFactory != nullptr)
            pGameFactory->StopAllGames();
        return false;
    }

    // Updated once per turn, ahead of the games, so that they all step with the same time and
    // input state.
    if (pMainTimer != nullptr)
        pMainTimer->Update();
    if (pFileManager != nullptr)
        pFileManager->Update();
    if (pINPDevice != nullptr)
        pINPDevice->Update();

    bool result = true;
    // The count is read again on every turn: games may come and go during
    // the frame.
    for (uint32_t i = 0; pGameFactory != nullptr && i < pGameFactory->GetGameCount(); ++i) {
        Game *game = pGameFactory->GetGameAt(i);
        if (game == nullptr || !game->IsRunning() || game->IsPaused())
            continue;
        // While the persistent pool manager runs, the game's step is skipped without counting as a
        // failure, and the game is still drawn. A step that fails makes the result false but does
        // not keep this game from being drawn or the next ones from running.
        if (!FileUtils::IsPersistentPoolManagerRunning() && !game->RunOneFrame())
            result = false;
        // The kernel's reference keeps the game alive through Render even if it is let go
        // meanwhile. Each game gets its own Render call, so two running games present twice per
        // turn.
        SetCurrentGame(game);
        Render(false);
        SetCurrentGame(nullptr);
    }
    return result;
}

namespace {

// The game options the render call reads (the kOption script constants).
enum KernelRenderOption : uint32_t
{
    kKernelRenderOptionViewportRotation = 12,
    kKernelRenderOptionRenderingEnabled = 25,
    kKernelRenderOptionStereoMode = 30,
    kKernelRenderOptionStereoSeparation = 31,
    kKernelRenderOptionStereoConvergence = 32,
    kKernelRenderOptionAntialiasingFilter = 35,
    // The first of four consecutive options, 63 to 66, read as this value plus 0 to 3; the scale
    // follows at 67.
    kKernelRenderOptionDistortionCoefficient0 = 63,
    kKernelRenderOptionDistortionScaleX = 67,
    kKernelRenderOptionDistortionScaleY = 68,
    kKernelRenderOptionDistortionCenterOffsetX = 69,
    kKernelRenderOptionDistortionCenterOffsetY = 70
};

float KernelRenderFloatOption(Game const *game, uint32_t option)
{
    // Options are stored as 32-bit integers, and a float option holds the bit pattern of its
    // value: 0x3F800000 reads as 1.0, where a numeric conversion would give 1065353216. Copying
    // the bytes avoids the undefined behaviour of reading through a cast pointer.
    uint32_t const bits = game->GetOption(option);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The stereo settings of a game, read once per frame.
struct KernelRenderStereo
{
    // The low byte of the option: 0x102 gives mode 2, while 0x100 gives 0 and so plain drawing.
    unsigned char iMode = 0;
    float fSeparation = 0.0f;
    float fConvergence = 0.0f;
    Vector2 vCenterOffset;
    Vector4 vCoefficients;
    Vector2 vScale;

    explicit KernelRenderStereo(Game const *game)
        : iMode(static_cast<unsigned char>(game->GetOption(kKernelRenderOptionStereoMode) & 0xFF)),
          fSeparation(KernelRenderFloatOption(game, kKernelRenderOptionStereoSeparation)),
          fConvergence(KernelRenderFloatOption(game, kKernelRenderOptionStereoConvergence)),
          vCenterOffset(KernelRenderFloatOption(game, kKernelRenderOptionDistortionCenterOffsetX),
                        KernelRenderFloatOption(game, kKernelRenderOptionDistortionCenterOffsetY)),
          vCoefficients(KernelRenderFloatOption(game, kKernelRenderOptionDistortionCoefficient0),
                        KernelRenderFloatOption(game, kKernelRenderOptionDistortionCoefficient0 + 1),
                        KernelRenderFloatOption(game, kKernelRenderOptionDistortionCoefficient0 + 2),
                        KernelRenderFloatOption(game, kKernelRenderOptionDistortionCoefficient0 + 3)),
          vScale(KernelRenderFloatOption(game, kKernelRenderOptionDistortionScaleX),
                 KernelRenderFloatOption(game, kKernelRenderOptionDistortionScaleY))
    {
    }

    bool Draw(Renderer *renderer, Scene *scene, bool clear) const
    {
        // In mode 0 the other settings have no effect, whatever their options hold.
        if (iMode != 0)
            return renderer->DrawStereo(scene, fSeparation, fConvergence, vCenterOffset, vCoefficients,
                                        vScale, iMode, clear);
        return renderer->Draw(scene, clear);
    }
};

} // namespace

// Viewports are fractions of the target, from 0 to 1. Take x 0.1, y 0.2, width 0.3, height 0.4:
// rotation 1 gives 0.4, 0.1, 0.4, 0.3, rotation 2 gives 0.6, 0.4, 0.3, 0.4, and rotation 3 gives
// 0.2, 0.6, 0.4, 0.3. The quarter turns swap width and height. The result is built before it is
// assigned, so in and out may be the same object; for other rotations out is left untouched.
bool Kernel::RotateViewport(GFXViewport const &in, uint32_t rotation, GFXViewport &out)
{
    switch (rotation) {
    case 0:
        out = in;
        return true;
    case 1:
        out = GFXViewport{1.0f - in.fY - in.fHeight, in.fX, in.fHeight, in.fWidth};
        return true;
    case 2:
        out = GFXViewport{1.0f - in.fX - in.fWidth, 1.0f - in.fY - in.fHeight, in.fWidth, in.fHeight};
        return true;
    case 3:
        out = GFXViewport{in.fY, 1.0f - in.fX - in.fWidth, in.fHeight, in.fWidth};
        return true;
    default:
        return false;
    }
}

void Kernel::Render(bool swapFirst)
{
    if (!bInitialized || bWillShutdown)
        return;
    // The flag describes the latest call, so a caller must read it before rendering again.
    bLastRenderingError = false;
    if (pMainRenderTarget == nullptr) {
        Log::Warning(LogCategory::kRendering, "Kernel::Render ( ) failed : main render target not set");
        return;
    }
    Renderer *renderer = GetMainRenderer();
    if (renderer == nullptr) {
        Log::Warning(LogCategory::kRendering, "Kernel::Render ( ) failed : main renderer not set");
        return;
    }
    if (pGFXDevice == nullptr || !pGFXDevice->IsInitialized())
        return;
    // Loads whose data has arrived are completed before drawing starts, so this frame can already
    // use them.
    if (ResourceFactory *factory = GetResourceFactory()) {
        factory->FlushLoadPendingResources();
        factory->FlushProcessingResources();
    }

    // The extra reference keeps the caller's target alive until it is put back below, even if its
    // other owners drop it during the frame.
    GFXRenderTarget *previous = pGFXDevice->GetCurrentRenderTarget();
    if (previous != nullptr)
        previous->AddRef();
    pGFXDevice->SetRenderTarget(pMainRenderTarget);
    if (pCurrentGame != nullptr) {
        // Catching everything here lets control reach the lines that restore the previous target
        // and release it.
        try {
            RenderGame(renderer, swapFirst);
        } catch (...) {
            HandleRenderFailure(renderer);
        }
    } else {
        if (swapFirst)
            pGFXDevice->Swap();
        // The scene may be null, as it is for a game without local players.
        renderer->Draw(pSceneToRenderOnMainRenderTarget, true);
        if (!swapFirst)
            pGFXDevice->Swap();
    }
    pGFXDevice->SetRenderTarget(previous);
    if (previous != nullptr)
        previous->Release();
}

void Kernel::RenderGame(Renderer *renderer, bool swapFirst)
{
    Game *game = pCurrentGame;
    GFXDevice *device = renderer->GetDevice();
    // The options are read once, before any drawing, so a change made while the players are drawn
    // takes effect at the next frame.
    uint32_t const rotation = game->GetOption(kKernelRenderOptionViewportRotation);
    bool const renderingEnabled = game->GetOption(kKernelRenderOptionRenderingEnabled) != 0;
    bool const antialiasing = game->GetOption(kKernelRenderOptionAntialiasingFilter) != 0;
    KernelRenderStereo const stereo(game);

    if (swapFirst)
        device->Swap();
    // An overlay movie replaces the players' views altogether. Without a movie object the native
    // player's texture is used; if there is none either, nothing is drawn but the swap still takes
    // place.
    if (game->IsOverlayMoviePlaying()) {
        if (game->GetPlayingOverlayMovie() != nullptr)
            renderer->DrawOverlayMovie(game->GetPlayingOverlayMovie());
        else if (pMoviePlayer != nullptr && pMoviePlayer->GetNativeOverlayPlayerTexture() != nullptr)
            renderer->DrawOverlayMovieTexture(pMoviePlayer->GetNativeOverlayPlayerTexture());
    } else if (renderingEnabled) {
        game->SendRenderEngineEvent(true);
        // Each player changes the target's viewport, so the original is kept and restored after
        // the loop.
        GFXViewport const saved = pMainRenderTarget->GetViewport();
        uint32_t const count = game->GetLocalPlayerCount();
        for (uint32_t i = 0; i < count; ++i) {
            GamePlayer *player = game->GetLocalPlayerSortedByRenderPriorityAt(i);
            if (player == nullptr || !player->IsRenderingEnabled())
                continue;
            // With a display hook installed the host decides which displays are drawn here;
            // without one, just the players of display 0 are.
            if (oDisplayBind.IsSet() ? !DisplayBind(player->GetDisplay()) : player->GetDisplay() != 0)
                continue;
            GFXViewport const *viewport = player->GetViewport();
            if (viewport == nullptr || viewport->HasNullArea())
                continue;
            GFXViewport rotated;
            // Just the render target gets the turned viewport; the HUD tree below is given the
            // player's own. An unknown rotation value leaves the target's viewport as it stands.
            if (RotateViewport(*viewport, rotation, rotated))
                pMainRenderTarget->SetViewport(rotated);
            player->SetupCamera();
            if (HUDTree *tree = player->GetHUDTree()) {
                tree->SetViewport(viewport);
                if (renderer->GetHUDManager() != nullptr)
                    renderer->GetHUDManager()->DrawTree(tree);
            }
            Scene *scene = player->GetScene();
            if (scene != nullptr)
                CollectPlayersCameras(game, player, scene);
            // A player without a scene still reaches the renderer, with a null one. Clear mode 0
            // asks for a clear; other modes keep what earlier players have drawn beneath.
            stereo.Draw(renderer, scene, player->GetClearMode() == 0);
        }
        // Without players the loop draws nothing, so the target is cleared by an empty draw
        // instead of showing old content.
        if (count == 0)
            stereo.Draw(renderer, nullptr, true);
        // Runs once on the finished image, after the last player and before the swap.
        if (antialiasing)
            pMainRenderTarget->PerformFSAA_FXAA();
        pMainRenderTarget->SetViewport(saved);
        game->SendRenderEngineEvent(false);
    }
    if (!swapFirst)
        device->Swap();
}

void Kernel::CollectPlayersCameras(Game *game, GamePlayer *player, Scene *scene)
{
    // GetActiveCamera answers the main camera when none is active.
    scene->SetActiveCamera(player->GetActiveCamera());
    // The list is rebuilt for each player drawn, with that player's camera first. If A and B share
    // a scene and C is in another, drawing A lists A then B, and drawing B lists B then A.
    scene->ClearLocalPlayersActiveCameras();
    if (player->GetActiveCamera() != nullptr)
        scene->AddLocalPlayersActiveCamera(player->GetActiveCamera());
    for (uint32_t j = 0; j < game->GetLocalPlayerCount(); ++j) {
        GamePlayer *other = game->GetLocalPlayerSortedByRenderPriorityAt(j);
        if (other == nullptr || other == player || other->GetScene() != scene ||
            !other->IsRenderingEnabled() || other->GetActiveCamera() == nullptr)
            continue;
        scene->AddLocalPlayersActiveCamera(other->GetActiveCamera());
    }
}

void Kernel::HandleRenderFailure(Renderer *renderer)
{
    // The exception ends here and the engine goes on with vertex and fragment programs and shadows
    // switched off, so that later frames avoid the features most likely to have failed.
    Log::Warning(LogCategory::kDebug, "Unhandled exception during render... please update your drivers.");
    pGFXDevice->EnableVertexPrograms(false);
    pGFXDevice->EnableFragmentPrograms(false);
    if (RendererShadowManager *shadows = renderer->GetShadowManager())
        shadows->Enable(false);
    bLastRenderingError = true;
}

// ---------------------------------------------------------------------------
// Owned objects

ScriptAPI *Kernel::GetAIScriptAPI() const { return pScriptAPI; }

void Kernel::SetCurrentGame(Game *game)
{
    // Setting the same game again leaves its reference count alone.
    if (game == pCurrentGame)
        return;
    if (game != nullptr)
        game->AddRef();
    // The new game is counted and stored before the old one is released, so code run by that
    // release already sees the new current game.
    Game *previous = pCurrentGame;
    pCurrentGame = game;
    if (previous != nullptr)
        previous->Release();
}

void Kernel::SetLastAIErrorScript(Script *script) { ReplaceCountedReference(pLastAIErrorScript, script); }

void Kernel::SetLastAIErrorModel(AIModel *model) { ReplaceCountedReference(pLastAIErrorModel, model); }

void Kernel::SetMainRenderTarget(GFXRenderTarget *target)
{
    if (target == pMainRenderTarget)
        return;
    // The same order as in SetCurrentGame: count the new one, store it, then release the old one.
    if (target != nullptr)
        target->AddRef();
    GFXRenderTarget *previous = pMainRenderTarget;
    pMainRenderTarget = target;
    if (previous != nullptr)
        previous->Release();
}

Renderer *Kernel::GetMainRenderer()
{
    // After a device restart has taken the renderer along, the next call here makes a new one.
    // Until the device is open the answer is null, so callers must test it.
    if (pMainRenderer == nullptr && pGFXDevice != nullptr && pGFXDevice->IsInitialized())
        CreateService(pMainRenderer, "main renderer", pGFXDevice);
    return pMainRenderer;
}

// ---------------------------------------------------------------------------
// Resources and data profiles

ResourceFactory *Kernel::GetResourceFactory()
{
    // Makes the factory without a trace call, and can still return null when memory runs out.
    if (pResourceFactory == nullptr)
        Memory::New(pResourceFactory);
    return pResourceFactory;
}

void Kernel::PushPackName(String const &packName) { aPackNames.Add(packName); }

void Kernel::PopPackName()
{
    // Pushes and pops must come in pairs; the test just makes a surplus pop harmless.
    if (!aPackNames.IsEmpty())
        aPackNames.RemoveLast();
}

String const &Kernel::GetPackName() const
{
    // The reference points into the stack or at the default name, so copy it if it is needed past
    // the next push or pop.
    return aPackNames.IsEmpty() ? sDefaultPackName : aPackNames.GetLast();
}

String Kernel::StripPackName(String const &name) const
{
    // With "packs/a/" on top, "packs/a/tex" becomes "tex" (8 characters dropped, 3 kept), while
    // "packs/b/tex" is returned whole.
    String const &pack = GetPackName();
    if (pack.IsEmpty() || !name.BeginsBy(pack))
        return name;
    return name.Mid(pack.GetLength(), name.GetLength() - pack.GetLength());
}

String const &Kernel::GetDataProfileName() const
{
    return sDataProfileName.IsEmpty() ? sStartupDataProfileName : sDataProfileName;
}

String Kernel::GetCurrentDataProfileUID() const
{
    // Works on the current name alone, without the fallback of GetDataProfileName: when no current
    // profile is set, the hook receives an empty name.
    return pDataProfileGetUIDCallback != nullptr ? pDataProfileGetUIDCallback(sDataProfileName)
                                                 : sDataProfileName;
}

String Kernel::GetStartupDataProfileUID() const
{
    return pDataProfileGetUIDCallback != nullptr ? pDataProfileGetUIDCallback(sStartupDataProfileName)
                                                 : sStartupDataProfileName;
}

// ---------------------------------------------------------------------------
// Paths

void Kernel::SetWorkPath(String const &path)
{
    sWorkPath = path;
    // "data" becomes "data/", and "data/" stays as it is. An empty path is left empty, since a
    // lone "/" would turn relative names into names under the file system's root.
    if (!sWorkPath.IsEmpty() && !sWorkPath.EndsBy("/") && !sWorkPath.EndsBy("\\"))
        sWorkPath += '/';
}

} // namespace Tovarin::EngineCore
