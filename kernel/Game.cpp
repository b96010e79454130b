/*
 * Drives one game session: it starts, pauses, resumes, stops and resets the game and steps it
 * frame by frame. Run resets the state, registers the plug-ins and creates the default player;
 * RunOneFrame then times the frame, delivers messages, steps the local players and carries out the
 * destructions and scene unloads put off until then. bRunning and bPaused hold the state, and both
 * are false in a stopped game. Frame work is done between MakeCurrent and ClearCurrent. A stop or
 * restart requested by flag is carried out at the start of the next frame.
 */
#include "kernel/Game.h"

#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "devices/SNDDevice.h"
#include "devices/VIDDevice.h"
#include "files/FileManager.h"
#include "files/GameEditionData.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Md5.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "hud/HUDTree.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "scene/Scene.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/native/AINativeAPI.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kDefaultFrameTimeSampleCount = 16;
// Three is the least that is sure to leave a sample once UpdateFrameTimer has dropped the smallest
// and the largest.
constexpr uint32_t kMinFrameTimeSampleCount = 3;
constexpr uint32_t kMaxFrameTimeSampleCount = 64;
// UpdateFrameTimer never goes below fMinFrameTime, so this floor keeps the frame time above zero.
constexpr float kMinFrameTimeFloor = 0.0001f;
constexpr float kDefaultMaxFrameTime = 0.1f;
constexpr float kMaxFrameTimeCeiling = 1.0f;

// Index into aOptions of the option that Resume sets again.
constexpr uint32_t kOptionViewportRotation = 12;

// The callers below use the result without a null test, so a kernel must exist as long as a Game
// does.
Kernel *GetKernel() { return Kernel::GetInstance(); }

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

Game::Game(GameFactory *factory) : pFactory(factory)
{
    Kernel *kernel = GetKernel();
    oFrameTimer.Reset();
    sNativePluginsDirectory = "Plugins/";
    CreateMessageManager();
    // When no memory is left for the stack, construction still goes on; Reset and the plug-in
    // methods test pAIStack for null.
    if (Memory::New(pAIStack, this) != nullptr) {
        pAIStack->LoadScriptAPI(kernel->GetAIScriptAPI());
        if (kernel->GetAINativeAPI() != nullptr)
            pAIStack->LoadNativeAPI(kernel->GetAINativeAPI());
    }
    InstallScriptTargetFinders();
    ApplyDefaultOptions();
    if (kernel->GetMode() == Kernel::kModeAuthoring)
        sPackDirectory = kernel->GetWorkPath();
}

Game::~Game()
{
    // An average near zero is reported as 0 instead of dividing by it; an average of 0.02 s gives
    // 50.
    float average = fAverageFrameTime < 1e-6f ? 0.0f : 1.0f / fAverageFrameTime;
    Log::MessageF(LogCategory::kNone, "Average FPS : %f", double(average));
    StopOverlayMovie();
    // Players and runtime objects go first, while the message manager and the AI stack still
    // exist.
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    RemoveAllReferencedShaders();
    RemoveAllObjectModelsForcedToBeLoaded();
    RemoveAllResourcesForcedToBeLoaded();
    RemoveAllDefaultPlayerAIModels();
    ReleaseDefaultPlayerModels();
    SetGlobalAudioListenerObject(nullptr);
    pCurrentRenderer = nullptr;
    RemoveAllReferencedScenes();
    DestroyEditionData();
    DestroyMessageManager();
    UnregisterAllNativePlugins();
    if (pFactory != nullptr)
        pFactory->RemoveGame(this);
    // Deleted after the plug-ins are unregistered, because UnregisterAllFromAIStack works on this
    // stack.
    Memory::Delete(pAIStack);
}

GameFactory *Game::GetFactory() const { return GetKernel()->GetGameFactory(); }

String const &Game::GetDataProfileName() const { return GetKernel()->GetStartupDataProfileName(); }

void Game::DestroyEditionData() { Memory::Delete(pEditionData); }

bool Game::CreateMessageManager()
{
    // A second call keeps the manager already there; false means that none could be made.
    if (pMessageManager == nullptr)
        Memory::New(pMessageManager, this);
    return pMessageManager != nullptr;
}

void Game::DestroyMessageManager() { Memory::Delete(pMessageManager); }

void Game::SetStepTraceCallback(StepTraceCallback callback, void *owner)
{
    pStepTraceCallback = callback;
    pStepTraceOwner = owner;
}

void Game::Trace(char const *step) const
{
    if (pStepTraceCallback != nullptr)
        pStepTraceCallback(step, pStepTraceOwner);
}

// ---------------------------------------------------------------------------
// Current game and engine events

void Game::MakeCurrent()
{
    Kernel *kernel = GetKernel();
    if (kernel->GetCurrentGame() != this)
        kernel->SetCurrentGame(this);
}

// The game that was current before MakeCurrent is not restored: none is current afterwards.
void Game::ClearCurrent() { GetKernel()->SetCurrentGame(nullptr); }

void Game::SendEngineEvent(uint32_t event)
{
    // Any value not listed is traced as frame end, so a new event needs its own case here. The
    // render events go through SendRenderEngineEvent.
    Trace(event == kEngineEventGameStarted    ? "event game started"
          : event == kEngineEventGameStopping ? "event game stopping"
          : event == kEngineEventPause        ? "event pause"
          : event == kEngineEventResume       ? "event resume"
          : event == kEngineEventFrameBegin   ? "event frame begin"
                                              : "event frame end");
    oNativePlugins.SendEvent(event);
}

void Game::SendRenderEngineEvent(bool begin)
{
    Trace(begin ? "event render begin" : "event render end");
    oNativePlugins.SendEvent(begin ? kEngineEventRenderBegin : kEngineEventRenderEnd);
}

void Game::SendOnApplicationMessage(char const *name)
{
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i) {
        SendUserEvent(aLocalPlayers[i], name, nullptr, 0);
        Log::MessageF(LogCategory::kGame, "Sent application message: %s to user: %d", name,
                      int(aLocalPlayers[i]->GetID()));
    }
}

// ---------------------------------------------------------------------------
// Life cycle

bool Game::Reset()
{
    // Run relies on this before each fresh start. The frame time limits, the time factor and the
    // default player ID go back to their defaults, so values set on a stopped game do not survive
    // Run.
    Kernel *kernel = GetKernel();
    oFrameTimer.Reset();
    iFlags &= ~kFlagUseAverageFrameTime;
    // The queue is rebuilt only when ResetAverageFrameTimeSampleQueue gave it another size;
    // otherwise its storage is kept.
    if (oFrameTimeSamples.GetSize() != kDefaultFrameTimeSampleCount) {
        oFrameTimeSamples.Destroy();
        oFrameTimeSamples.Create(kDefaultFrameTimeSampleCount);
    } else
        oFrameTimeSamples.Empty();

    MakeCurrent();
    Trace("reset");
    if (pMessageManager != nullptr)
        pMessageManager->Reset();

    StopOverlayMovie();
    if (kernel->GetSNDDevice() != nullptr)
        kernel->GetSNDDevice()->Reset();
    // The pixel-map capture stops and the camera's desired capture goes
    // back to 320 x 240 at 15 frames a second.
    if (VIDDevice *video = kernel->GetVideoDevice())
        video->Reset();

    // Players and objects go before the scenes are unloaded, the same order as in
    // UnloadPendingScenes.
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    RemoveAllObjectModelsForcedToBeLoaded();
    RemoveAllResourcesForcedToBeLoaded();
    UnloadAllReferencedScenes();
    // RunSteps registers the referenced plug-ins again on the next start.
    UnregisterAllNativePlugins();

    hNewConnectedPlayers.RemoveAll(true);
    hNewDisconnectedPlayers.RemoveAll(true);

    if (pAIStack != nullptr)
        pAIStack->Reinit();
    // The default player's models are kept across a reset and reloaded; only the destructor lets
    // go of them here.
    for (uint32_t i = 0; i < aDefaultPlayerAIModels.GetCount(); ++i)
        aDefaultPlayerAIModels[i]->Reload();
    if (pDefaultPlayerMainObjectModel != nullptr)
        pDefaultPlayerMainObjectModel->Reload();
    if (pDefaultPlayerMainCameraModel != nullptr)
        pDefaultPlayerMainCameraModel->Reload();

    SetGlobalAudioListenerObject(nullptr);
    if (kernel->GetFileManager() != nullptr)
        kernel->GetFileManager()->Reset();

    // No game is current after Reset, so a caller that still needs this one must call MakeCurrent
    // again.
    ClearCurrent();

    fMinFrameTime = kMinFrameTimeFloor;
    fMaxFrameTime = kDefaultMaxFrameTime;
    bRunning = false;
    bPaused = false;
    iFrameCounter = 0;
    iDefaultPlayerID = 0;
    fTotalFrameTime = 0.0f;
    fFrameTimeFactor = 1.0f;
    return true;
}

bool Game::Run()
{
    // Only a stopped game goes through the reset and the start steps; for a running or paused one
    // just the flags are set. bRunning stays false until the steps have succeeded, so a failure or
    // an exception leaves the game stopped.
    if (!bRunning && !bPaused) {
        if (!Reset())
            return false;
        try {
            if (!RunSteps())
                return false;
        } catch (...) {
            Log::Error(LogCategory::kDebug, "Unhandled exception... engine stopped.");
            return false;
        }
    }
    bRunning = true;
    bPaused = false;
    return true;
}

bool Game::RunSteps()
{
    GetKernel()->SetStartupDataProfileName(sStartupProfileName);
    // A plug-in that cannot be registered costs a warning, not the start. Registration comes
    // before the player is created and its AI reinitialised.
    if (!RegisterAllNativePlugins())
        Log::Warning(LogCategory::kGame, "Could not register all referenced native plugins !");

    // On the way through Run, Reset has just set iDefaultPlayerID to 0. Without a player the
    // scenes are not reinitialised, yet the start still counts as a success.
    if (GamePlayer *player = CreatePlayer(iDefaultPlayerID, kRuntimeObjectIDFlag, kRuntimeObjectIDFlag)) {
        for (uint32_t i = 0; i < hReferencedScenes.GetCount(); ++i)
            if (Scene *scene = hReferencedScenes.GetAt(i)->pScene)
                scene->Reinit();
        if (player->GetHUDTree() != nullptr)
            player->GetHUDTree()->Reset();
        if (player->GetAIController() != nullptr)
            player->GetAIController()->Reinit();
    }

    MakeCurrent();
    SendEngineEvent(kEngineEventGameStarted);
    ClearCurrent();
    return true;
}

void Game::Pause()
{
    if (!bRunning || bPaused)
        return;
    MakeCurrent();
    // Before the first frame neither the scripts nor the plug-ins are told of the pause. The
    // script messages are flushed while bRunning is still true; the plug-in event follows once
    // sound and graphics are quiet.
    if (iFrameCounter > 0) {
        SendOnApplicationWillPause();
        if (pMessageManager != nullptr)
            pMessageManager->FlushAIMessages();
    }
    bRunning = false;
    bPaused = true;
    SuspendGraphics();
    if (SNDDevice *sound = GetKernel()->GetSNDDevice()) {
        // Muted first and then suspended; Resume undoes the two in reverse order.
        sound->Mute(true);
        sound->Suspend(true);
    }
    if (iFrameCounter > 0)
        SendEngineEvent(kEngineEventPause);
    ClearCurrent();
}

// Drawing handed to the back end is finished before the game sleeps.
void Game::SuspendGraphics() const
{
    GFXDevice *device = GetKernel()->GetGFXDevice();
    // A device that is not initialised or is already suspended has nothing to flush.
    if (device != nullptr && device->IsInitialized() && !device->IsSuspended())
        device->Flush(true);
}

void Game::Resume()
{
    // A game that was never started, or was stopped, gets a full start instead.
    if (!bRunning && !bPaused) {
        Run();
        return;
    }
    bRunning = true;
    bPaused = false;
    // Sets the option to the value it already holds, so that it is applied again after the pause.
    SetOption(kOptionViewportRotation, aOptions[kOptionViewportRotation], true);
    if (SNDDevice *sound = GetKernel()->GetSNDDevice()) {
        sound->Suspend(false);
        sound->Mute(false);
    }
    if (iFrameCounter > 0) {
        SendEngineEvent(kEngineEventResume);
        SendOnApplicationHasResumed();
    }
}

void Game::Stop()
{
    if (!bRunning && !bPaused)
        return;
    Kernel *kernel = GetKernel();
    bool wasPaused = bPaused;
    MakeCurrent();
    StopOverlayMovie();
    // The manager is reset before the quit message goes in and flushed after it, so the quit
    // handlers run ahead of the stopping event and of the teardown in Reset.
    if (pMessageManager != nullptr)
        pMessageManager->Reset();
    SendOnApplicationWillQuit();
    if (pMessageManager != nullptr)
        pMessageManager->FlushAIMessages();
    SendEngineEvent(kEngineEventGameStopping);
    ClearCurrent();
    // Pause left the device muted and suspended. It is woken here because a Resume after the stop
    // goes straight to Run and skips the sound.
    if (wasPaused && kernel->GetMode() == Kernel::kModeAuthoring && kernel->GetSNDDevice() != nullptr) {
        kernel->GetSNDDevice()->Suspend(false);
        kernel->GetSNDDevice()->Mute(false);
    }
    // While the engine shuts down the game keeps its users and objects
    // until it is destroyed.
    if (!kernel->WillShutdown())
        Reset();
}

// ---------------------------------------------------------------------------
// Frame step

bool Game::RunOneFrame()
{
    bool result = true;
    Kernel *kernel = GetKernel();

    // Restart comes before stop, so with both flags set the game restarts and then stops. Each
    // flag is cleared after its work, so the same request made again meanwhile is dropped.
    if (bRestartNextFrame) {
        Trace("restart");
        Stop();
        Run();
        bRestartNextFrame = false;
    }
    if (bStopNextFrame) {
        Trace("stop request");
        Stop();
        // The host hears of the stop once Stop has finished; nothing else of the frame runs.
        if (pStopCallback != nullptr)
            pStopCallback(this, pStopOwner);
        bStopNextFrame = false;
        return true;
    }
    if (kernel->WillShutdown())
        return true;

    Trace("frame timer");
    // Sets fLastFrameTime, the step that messages, user AI, scenes and HUD use below.
    UpdateFrameTimer();
    Trace("video capture");
    if (kernel->GetVideoDevice() != nullptr)
        kernel->GetVideoDevice()->Update();
    CheckOverlayMovieEnd();

    MakeCurrent();
    SendEngineEvent(kEngineEventFrameBegin);

    // Connections wait through the first frame of a session, since the counter rises only at a
    // frame's end.
    if (iFrameCounter > 0) {
        Trace("connections");
        HandleNewConnectedPlayers();
        HandleNewDisconnectedPlayers();
        UpdateScenesPlayerList();
    }

    Trace("pending messages");
    if (pMessageManager != nullptr)
        pMessageManager->UpdateAIPendingMessages(fLastFrameTime);
    GFXParticleSystemInstance::iFrameIndex = iFrameCounter;

    // Worked out after CheckOverlayMovieEnd, so a movie that has just ended no longer counts as
    // covering the HUD.
    bool movieCovers = !sOverlayMovieName.IsEmpty();
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i) {
        GamePlayer *player = aLocalPlayers[i];
        Trace("hud input");
        if (HUDTree *tree = player->GetHUDTree()) {
            tree->SetViewport(player->GetViewport());
            tree->UpdateFromInput(movieCovers);
        }
    }

    // Flushing after the HUD input lets messages raised by it reach their handlers before the
    // players step in this same frame.
    Trace("flush messages");
    if (pMessageManager != nullptr)
        pMessageManager->FlushAIMessages();
    RunPlayersFrame(result);

    // A handler may have begun the shutdown. The sound update and the cleanup are then left out,
    // while the end event and the counter still follow.
    if (!kernel->WillShutdown()) {
        UpdateSoundListener();
        DestroyPendingRuntimeObjects();
        UnloadPendingScenes();
    }

    SendEngineEvent(kEngineEventFrameEnd);
    ++iFrameCounter;
    ClearCurrent();
    return result;
}

void Game::CheckOverlayMovieEnd()
{
    // The name doubles as the mark of a playing movie, because a movie played by the host's
    // callback leaves pOverlayMovie null.
    if (sOverlayMovieName.IsEmpty())
        return;
    MOVPlayer *player = GetKernel()->GetMoviePlayer();
    bool suppressed = player != nullptr && player->IsSuppressed();
    // Progress ends only Ogg streams. Other movies last until the player is suppressed or
    // StopOverlayMovie is called.
    bool ended = pOverlayMovie != nullptr && pOverlayMovie->IsOggStream() &&
                 pOverlayMovie->GetPlaybackProgress() >= 1.0f;
    if (suppressed || ended)
        StopOverlayMovie();
}

// Each local user steps its preloading, environment, AI, scene and HUD. A
// script may stop the game while its handlers run; the rest of the users'
// steps then fall away.
void Game::RunPlayersFrame(bool &result)
{
    for (uint32_t i = 0; i < aLocalPlayers.GetCount(); ++i) {
        GamePlayer *player = aLocalPlayers[i];
        if (Scene *preloading = player->GetPreloadingScene()) {
            Trace("scene preloading");
            preloading->StepPreloading();
        }
        uint32_t status = player->GetEnvironmentStatus();
        if (status == GamePlayer::kEnvironmentLoadPending || status == GamePlayer::kEnvironmentSavePending) {
            Trace("environment status");
            player->UpdateEnvironmentStatus();
        }
        // Tested again before each step: a Stop from a handler normally goes through Reset, which
        // destroys the players, and the local pointer must not be used after that.
        if (bRunning) {
            Trace("user ai");
            // Each user AI that runs overwrites the result, so the last one decides; when none
            // runs the caller's value stays.
            if (player->GetAIController() != nullptr)
                result = player->GetAIController()->RunOneFrame(fLastFrameTime);
        }
        if (bRunning && player->GetScene() != nullptr) {
            Trace("scene frame");
            player->GetScene()->RunOneFrame(fLastFrameTime, iFrameCounter);
        }
        if (bRunning) {
            Trace("hud frame");
            if (player->GetHUDTree() != nullptr)
                player->GetHUDTree()->RunOneFrame(fLastFrameTime);
        }
    }
}

void Game::UpdateSoundListener()
{
    Trace("sound listener");
    // A listener set for the whole game wins over the current player's active camera. With
    // neither, sound is heard from the origin, looking along negative Z.
    Object *listener = pGlobalAudioListenerObject;
    if (listener == nullptr) {
        if (GamePlayer *player = GetCurrentPlayer())
            listener = player->GetActiveCamera();
    }
    Vector3 position(0.0f, 0.0f, 0.0f);
    Vector3 direction(0.0f, 0.0f, -1.0f);
    Vector3 up(0.0f, 1.0f, 0.0f);
    if (listener != nullptr) {
        Transform const &transform = listener->GetTransform();
        position = transform.GetTranslation(Transform::kSpaceGlobal);
        // Forward is the negative Z axis, as in the default direction above.
        direction = -transform.GetZAxis(Transform::kSpaceGlobal);
        up = transform.GetYAxis(Transform::kSpaceGlobal);
    }
    if (SNDDevice *sound = GetKernel()->GetSNDDevice())
        sound->Update(position, direction, up);
}

void Game::DestroyPendingRuntimeObjects()
{
    Trace("deferred destructions");
    // Runs after the players have stepped, so no scene or user AI is in the middle of its frame
    // while the objects go.
    while (!aPendingRuntimeObjectDestructions.IsEmpty()) {
        uint32_t id = aPendingRuntimeObjectDestructions.GetLast();
        DestroyRuntimeObject(id, false, true);
        aPendingRuntimeObjectDestructions.RemoveLast();
    }
}

void Game::UnloadPendingScenes()
{
    Trace("scene unloads");
    while (!aPendingSceneUnloads.IsEmpty()) {
        uint32_t id = aPendingSceneUnloads.GetLast();
        Scene *scene = GetReferencedScene(id);
        // A scene that a local player uses at this point stays loaded and its request is dropped,
        // as is a request whose scene is no longer referenced.
        if (scene != nullptr && !IsSceneUsedByAtLeastOneLocalPlayer(id)) {
            // The scene's runtime objects go before the scene itself is cleared, and the next
            // runtime ID is adjusted once they are gone.
            DestroyRuntimeObjectsOfScene(scene);
            AdjustNextValidRuntimeObjectID();
            scene->StopPreloading(true);
            scene->Clear();
        }
        aPendingSceneUnloads.RemoveLast();
    }
}

// ---------------------------------------------------------------------------
// Frame timer

void Game::UpdateFrameTimer()
{
    oFrameTimer.Update();
    // A factor of 0.5 turns 0.04 s of elapsed time into 0.02 s of game time.
    float last = fFrameTimeFactor * oFrameTimer.GetElapsed();
    if (fMinFrameTime > last) {
        // Cut to whole milliseconds: with a minimum of 0.02 and 0.0125 measured, the sleep is 7
        // ms. A gap below 1 ms, such as the default minimum gives, means no sleep at all.
        auto milliseconds = int((fMinFrameTime - last) * 1000.0f);
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // The minimum wins should it lie above the maximum. With the default maximum a gap of 3 s
    // counts as 0.1 s, so one long frame does not make the game jump.
    last = std::max(fMinFrameTime, std::min(last, fMaxFrameTime));
    fLastFrameTime = last;
    fTotalFrameTime += last;
    // Restarted after the sleep, so the time slept is not measured again in the next frame.
    oFrameTimer.Reset();

    if (oFrameTimeSamples.GetSize() > 0) {
        if (oFrameTimeSamples.IsFull())
            oFrameTimeSamples.PopFirst();
        oFrameTimeSamples.PushBack(last);
    }

    // The smallest and the largest sample are left out of the average.
    uint32_t count = oFrameTimeSamples.GetCount();
    // Samples of 0.016, 0.020, 0.050 and 0.018 leave 0.020 and 0.018, an average of 0.019. When
    // all samples are equal both indices stay at 0 and a single sample is left out.
    uint32_t smallest = 0;
    uint32_t largest = 0;
    float smallestValue = FLT_MAX;
    float largestValue = FLT_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        float sample = *oFrameTimeSamples.GetAt(i);
        if (sample < smallestValue) {
            smallestValue = sample;
            smallest = i;
        }
        if (sample > largestValue) {
            largestValue = sample;
            largest = i;
        }
    }
    float sum = 0.0f;
    uint32_t summed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i == smallest || i == largest)
            continue;
        sum += *oFrameTimeSamples.GetAt(i);
        ++summed;
    }
    // With one sample, or two that differ, nothing is left to average and this frame's own time is
    // used.
    fAverageFrameTime = summed > 0 ? sum / float(summed) : last;
    // Only the step handed to the game is smoothed; fTotalFrameTime has already taken the
    // unsmoothed time.
    if (GetUseAverageFrameTime())
        fLastFrameTime = fAverageFrameTime;
}

void Game::SetMinFrameTime(float seconds)
{
    // A NaN fails the comparison and so gives the floor as well.
    fMinFrameTime = seconds > kMinFrameTimeFloor ? seconds : kMinFrameTimeFloor;
}

void Game::SetMaxFrameTime(float seconds)
{
    // Capped from above only. A maximum below the minimum makes every frame last the minimum, as
    // UpdateFrameTimer applies that last.
    fMaxFrameTime = seconds < kMaxFrameTimeCeiling ? seconds : kMaxFrameTimeCeiling;
}

void Game::SetTotalFrameTime(float seconds) { fTotalFrameTime = seconds > 0.0f ? seconds : 0.0f; }

// A factor of 0 does not freeze the game: each frame still counts as fMinFrameTime.
void Game::SetFrameTimeFactor(float factor) { fFrameTimeFactor = factor > 0.0f ? factor : 0.0f; }

void Game::ResetAverageFrameTimeSampleQueue(uint32_t count)
{
    // A count of 2 becomes 3 and 100 becomes 64. Both branches below forget the old samples, so
    // the average builds up anew.
    count = std::clamp(count, kMinFrameTimeSampleCount, kMaxFrameTimeSampleCount);
    if (count != oFrameTimeSamples.GetSize()) {
        oFrameTimeSamples.Destroy();
        oFrameTimeSamples.Create(count);
    } else
        oFrameTimeSamples.Empty();
}

void Game::SetUseAverageFrameTime(bool use)
{
    // The bit operations promote to int, hence the casts back to the flag byte.
    iFlags = use ? uint8_t(iFlags | kFlagUseAverageFrameTime) : uint8_t(iFlags & ~kFlagUseAverageFrameTime);
}

// ---------------------------------------------------------------------------
// Identity and pack

void Game::SetPackPath(String const &path)
{
    sPackPath = path;
    // Separators are unified first so that one search finds the last of them: "C:\games\demo.pak"
    // gives "C:/games/" and a bare "demo.pak" gives "./". The directory keeps its trailing slash.
    sPackPath.Replace('\\', '/');
    int slash = sPackPath.FindLast('/');
    sPackDirectory = slash < 0 ? String("./") : sPackPath.Left(uint32_t(slash) + 1);
}

// Derived from the network ID alone, so games with the same ID share a GUID.
String Game::GetGUID() const { return Md5::Compute(String(iNetworkID)); }

// ---------------------------------------------------------------------------
// Overlay movie

bool Game::PlayOverlayMovie(String const &name)
{
    // Asking again for the movie that is playing leaves it running and returns true. For another
    // name the old movie stops before the new one is opened, so a failed open leaves no movie and
    // returns false.
    if (name != sOverlayMovieName) {
        StopOverlayMovie();
        if (MOVPlayer *player = GetKernel()->GetMoviePlayer()) {
            if (MOVMovie *movie = player->OpenMovie(name)) {
                movie->Play();
                pOverlayMovie = movie;
                sOverlayMovieName = name;
            }
        }
    }
    return !sOverlayMovieName.IsEmpty();
}

bool Game::PlayOverlayExternalMovie(String const &name)
{
    if (name != sOverlayMovieName) {
        StopOverlayMovie();
        // A host callback takes over entirely: the engine's own player is not tried even when the
        // callback returns false. pOverlayMovie then stays null and the name alone marks the
        // movie.
        if (pPlayOverlayExternalMovieCallback != nullptr) {
            if (pPlayOverlayExternalMovieCallback(this, name, pPlayOverlayExternalMovieOwner))
                sOverlayMovieName = name;
        } else if (MOVPlayer *player = GetKernel()->GetMoviePlayer();
                   player != nullptr && !player->IsSuppressed()) {
            if (MOVMovie *movie = player->OpenExternalMovie(name)) {
                movie->Play();
                pOverlayMovie = movie;
                sOverlayMovieName = name;
            }
        }
    }
    return !sOverlayMovieName.IsEmpty();
}

void Game::StopOverlayMovie()
{
    // Called on every stop, also when nothing is playing, as on a Reset, so the host's callback
    // must cope with that.
    if (pStopOverlayExternalMovieCallback != nullptr)
        pStopOverlayExternalMovieCallback(this, pStopOverlayExternalMovieOwner);
    if (pOverlayMovie != nullptr) {
        pOverlayMovie->Stop();
        pOverlayMovie->Release();
        pOverlayMovie = nullptr;
    }
    sOverlayMovieName.Empty();
}

void Game::SetGlobalAudioListenerObject(Object *object)
{
    if (object == pGlobalAudioListenerObject)
        return;
    // The new object is held before the old one is let go, and the member already points to the
    // new one by the time Release may destroy the old.
    if (object != nullptr)
        object->AddRef();
    Object *previous = pGlobalAudioListenerObject;
    pGlobalAudioListenerObject = object;
    if (previous != nullptr)
        previous->Release();
}

// ---------------------------------------------------------------------------
// Callbacks

#define VANTILE_GAME_CALLBACK_SETTER(Setter, Type, Member, Owner)                                            \
    void Game::Setter(Type callback, void *owner)                                                            \
    {                                                                                                        \
        Member = callback;                                                                                   \
        Owner = owner;                                                                                       \
    }

// Each setter stores a callback with its owner pointer, and the stop and movie callbacks get that
// pointer back as their last argument. Setting null takes them away again, since their callers
// test for it. The game never frees an owner, so the host must keep it valid while the callback is
// set.
VANTILE_GAME_CALLBACK_SETTER(SetPlayerSceneChangedCallback, PlayerCallback, pPlayerSceneChangedCallback,
                             pPlayerSceneChangedOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerDestroyCallback, PlayerCallback, pPlayerDestroyCallback,
                             pPlayerDestroyOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerSceneUnloadedCallback, PlayerSceneUnloadedCallback,
                             pPlayerSceneUnloadedCallback, pPlayerSceneUnloadedOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentSaveCallback, PlayerEnvironmentCallback,
                             pPlayerEnvironmentSaveCallback, pPlayerEnvironmentSaveOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentLoadCallback, PlayerEnvironmentCallback,
                             pPlayerEnvironmentLoadCallback, pPlayerEnvironmentLoadOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentDeleteCallback, PlayerEnvironmentCallback,
                             pPlayerEnvironmentDeleteCallback, pPlayerEnvironmentDeleteOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentExistsCallback, PlayerEnvironmentCallback,
                             pPlayerEnvironmentExistsCallback, pPlayerEnvironmentExistsOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentFindCallback, PlayerEnvironmentFindCallback,
                             pPlayerEnvironmentFindCallback, pPlayerEnvironmentFindOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentVariableSaveCallback, PlayerEnvironmentVariableCallback,
                             pPlayerEnvironmentVariableSaveCallback, pPlayerEnvironmentVariableSaveOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerEnvironmentVariableLoadCallback, PlayerEnvironmentVariableCallback,
                             pPlayerEnvironmentVariableLoadCallback, pPlayerEnvironmentVariableLoadOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayerFileSaveCallback, PlayerFileSaveCallback, pPlayerFileSaveCallback,
                             pPlayerFileSaveOwner)
VANTILE_GAME_CALLBACK_SETTER(SetStopCallback, StopCallback, pStopCallback, pStopOwner)
VANTILE_GAME_CALLBACK_SETTER(SetPlayOverlayExternalMovieCallback, PlayOverlayExternalMovieCallback,
                             pPlayOverlayExternalMovieCallback, pPlayOverlayExternalMovieOwner)
VANTILE_GAME_CALLBACK_SETTER(SetStopOverlayExternalMovieCallback, StopOverlayExternalMovieCallback,
                             pStopOverlayExternalMovieCallback, pStopOverlayExternalMovieOwner)

#undef VANTILE_GAME_CALLBACK_SETTER

// ---------------------------------------------------------------------------
// Native plug-ins

bool Game::RegisterAllNativePlugins()
{
    return oNativePlugins.RegisterAll(aNativePluginReferences.GetItems(), sNativePluginsDirectory, *this);
}

bool Game::RegisterNativePlugin(String const &folder)
{
    return oNativePlugins.Register(folder, sNativePluginsDirectory, *this);
}

void Game::UnregisterAllNativePlugins() { oNativePlugins.UnregisterAll(*this); }

bool Game::ForceAllNativePluginsToBeLoaded(bool force)
{
    // Running and paused both count as a session under way.
    return oNativePlugins.ForceAllToBeLoaded(force, bRunning || bPaused, aNativePluginReferences.GetItems(),
                                             sNativePluginsDirectory, *this);
}

bool Game::RegisterWithAIStack(KVRX::Plugin *plugin)
{
    // A missing stack counts as a failure, unlike a missing sound device in
    // RegisterWithSoundDevice.
    return pAIStack != nullptr && pAIStack->RegisterNativePlugin(plugin);
}

void Game::UnregisterAllFromAIStack()
{
    if (pAIStack != nullptr)
        pAIStack->UnregisterAllNativePlugins();
}

bool Game::RegisterWithSoundDevice(KVRX::Plugin *plugin)
{
    SNDDevice *sound = GetKernel()->GetSNDDevice();
    // Without a sound device there is nothing to register with, and that counts as success.
    return sound == nullptr || sound->RegisterNativePlugin(plugin);
}

void Game::UnregisterAllFromSoundDevice()
{
    if (SNDDevice *sound = GetKernel()->GetSNDDevice())
        sound->UnregisterAllNativePlugins();
}

void Game::AddNativePluginReference(String const &folder)
{
    // Only notes the folder, once per name. The plug-in itself is registered when
    // RegisterAllNativePlugins next goes through the list, as RunSteps does on each start.
    if (!folder.IsEmpty())
        aNativePluginReferences.AddIfNotPresent(folder);
}

} // namespace Tovarin::EngineCore
