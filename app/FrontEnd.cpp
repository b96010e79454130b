/*
 * Runs the player from its arguments to its exit code, over one client and one window. Run refuses
 * a second pack, loads the settings, starts the engine, opens the window, starts the chosen mode
 * and then repeats RunLoopIteration until quit. A turn takes at most one window message. A focus
 * change in fullscreen is first recorded in the pending flags and carried out some turns later by
 * a countdown, while iBusy keeps client calls from re-entering that handling.
 */
#include "app/FrontEnd.h"

#include "client/ClientDeviceOptions.h"
#include "client/KVRClient.h"
#include "client/PlayerClient.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Tovarin::ClientCore {

namespace {

constexpr char const *kGameTitle = "Vornak";
constexpr char const *kOptionsTitle = "Tavek 3D Player Options";
constexpr char const *kAboutTitle = "About Tavek 3D Player";
constexpr int32_t kSmallWindowWidth = 500;
constexpr int32_t kSmallWindowHeight = 370;
// Loading of packs.

bool HasClient() { return PlayerClient::GetCurrent() != nullptr; }

// Filled by position, so the order must match the fields of ClientCalls. Several neighbours share
// a signature, such as the two container setters, and swapping those would still compile.
FrontEnd::ClientCalls const kExportedCalls = {
    &KVRClient_IsFullScreen,  &KVRClient_Stopped,           &KVRClient_SendEventToCurrentUser,
    &KVRClient_SetFullscreen, &KVRClient_SetInputContainer, &KVRClient_SetGraphicContainer,
    &KVRClient_Pause,         &KVRClient_RunOneFrame,       &HasClient,
};

} // namespace

FrontEnd::FrontEnd() : oCalls(kExportedCalls) {}

FrontEnd::FrontEnd(ClientCalls const &calls) : oCalls(calls) {}

// ---------------------------------------------------------------------------
// Window procedure and activation

void FrontEnd::PassContainers()
{
    if (pWindow == nullptr)
        return;
    // Input and graphics get the same handle and rectangle, so both cover the same area of the
    // window.
    MainWindow::Rectangle area = pWindow->GetClientRectangle();
    oCalls.pSetInputContainer(pWindow->GetHandle(), area.iLeft, area.iTop, area.iRight, area.iBottom);
    oCalls.pSetGraphicContainer(pWindow->GetHandle(), area.iLeft, area.iTop, area.iRight, area.iBottom);
}

bool FrontEnd::MainWindowProc(WindowMessage const &message)
{
    if (message.eKind == WindowMessage::kEraseBackground)
        return false;
    // A client call made below may lead back into this procedure. The nested message then finds
    // iBusy at 1 and skips this block, but still gets its answer from the switch at the end.
    if (iBusy == 0 && !oCalls.pStopped() && !bQuitRequested) {
        iBusy = 1;
        if (message.eKind == WindowMessage::kActivate && message.iParameter == 0) {
            bWasFullscreen = oCalls.pIsFullScreen();
            if (bWasFullscreen) {
                // Only a fullscreen game is put in the background; a windowed one just gets the
                // event below. Toggling the flag means that a change still waiting is cancelled
                // rather than followed by another.
                bPendingTarget = false;
                bActivationPending = !bActivationPending;
                iActivationCountdown = kActivationDelay;
            }
            oCalls.pSendEventToCurrentUser(kMenuModel, kWillPauseHandler, 0, nullptr);
        } else if (message.eKind == WindowMessage::kActivate) {
            if (bWasFullscreen) {
                // When the focus returns before the countdown ends, the waiting loss is dropped
                // and the game stays fullscreen. For example, a loss in turn 1 and a gain in turn
                // 2 leave nothing to apply in turn 3.
                if (bActivationPending) {
                    bActivationPending = false;
                    bPendingTarget = false;
                } else {
                    bActivationPending = true;
                    bPendingTarget = true;
                }
                iActivationCountdown = kActivationDelay;
            }
            // Sent at once and in windowed mode too, so the game may hear of the return before
            // Reactivate has restored the window.
            oCalls.pSendEventToCurrentUser(kMenuModel, kHasResumedHandler, 0, nullptr);
        } else if (message.eKind == WindowMessage::kSize) {
            PassContainers();
        }
        iBusy -= 1;
    }
    switch (message.eKind) {
    case WindowMessage::kSystemKey:
        if (message.iParameter == WindowMessage::kKeyF4) {
            // Alt+F4 closes the window.
            bQuitRequested = true;
            return true;
        }
        // Other system keys arrive as kKeyOther and are swallowed by the false result.
        return message.iParameter == WindowMessage::kKeyLeftWindows ||
               message.iParameter == WindowMessage::kKeyRightWindows;
    case WindowMessage::kClose:
        // Only the flag is set here: the window must outlast the loop, because Shutdown still has
        // to end the client that holds its handle.
        bQuitRequested = true;
        return false;
    default:
        return true;
    }
}

bool FrontEnd::PumpOneMessage()
{
    WindowMessage message;
    if (pWindow == nullptr || !pWindow->PollMessage(message))
        return false;
    MainWindowProc(message);
    return true;
}

void FrontEnd::Deactivate()
{
    // Fullscreen is left before the container shrinks to an empty rectangle and the window is
    // minimized. bWasFullscreen stays set, which is how Reactivate knows to go back to fullscreen.
    if (bWasFullscreen && oCalls.pHasClient())
        oCalls.pSetFullscreen(false);
    if (oCalls.pHasClient())
        oCalls.pSetGraphicContainer(pWindow != nullptr ? pWindow->GetHandle() : nullptr, 0, 0, 0, 0);
    if (pWindow != nullptr)
        pWindow->Minimize();
    oCalls.pPause(true);
    // The loop keeps turning in the background, but each turn now sleeps 100 ms, so it makes at
    // most about ten turns a second.
    iIdleSleep = kBackgroundSleepMilliseconds;
}

void FrontEnd::Reactivate()
{
    if (bWasFullscreen) {
        if (pWindow != nullptr)
            pWindow->Restore();
        // With no client there is nothing to switch or resume; only the sleep is lifted.
        if (!oCalls.pHasClient()) {
            iIdleSleep = 0;
            return;
        }
        // Leaving fullscreen first makes the next call a real change of state instead of a repeat.
        if (oCalls.pIsFullScreen())
            oCalls.pSetFullscreen(false);
        oCalls.pSetFullscreen(true);
    } else {
        if (pWindow != nullptr)
            pWindow->ShowNormal();
        // Replaces the empty graphic rectangle that Deactivate may have left.
        PassContainers();
    }
    oCalls.pPause(false);
    iIdleSleep = 0;
}

void FrontEnd::HandleActivationChange()
{
    // Returning here leaves the change pending. RunLoopIteration resets the countdown, so it is
    // tried again after further turns while the loop lasts.
    if (iBusy != 0 || oCalls.pStopped() || bQuitRequested)
        return;
    iBusy = 1;
    if (bPendingTarget)
        Reactivate();
    else
        Deactivate();
    iBusy -= 1;
    bActivationPending = false;
}

bool FrontEnd::RunLoopIteration()
{
    PumpOneMessage();
    // The turn that receives the message already counts. From 3, the counter goes to 2 in that
    // turn, 1 in the next and 0 in the third, where the change is applied. In the background this
    // delays a return by two sleeps of 100 ms.
    if (bActivationPending && --iActivationCountdown <= 0) {
        HandleActivationChange();
        iActivationCountdown = kActivationDelay;
    }
    if (iIdleSleep != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(iIdleSleep));
    if (oCalls.pHasClient())
        oCalls.pRunOneFrame();
    // Checked after the frame, so a client that stops during it ends the loop in the same turn.
    // The flag is never cleared here.
    bQuitRequested = bQuitRequested || oCalls.pStopped();
    return !bQuitRequested;
}

// ---------------------------------------------------------------------------
// The program

bool FrontEnd::CreateClient(StartupSettings const &settings)
{
    if (KVRClient_Init(settings.sWorkingDirectory.GetBuffer()))
        return true;
    MainWindow::ShowError("Error", "Could not initialize engine!");
    return false;
}

bool FrontEnd::CreateWindow(StartupSettings const &settings, CommandLine const &commandLine)
{
    int32_t width = kSmallWindowWidth;
    int32_t height = kSmallWindowHeight;
    char const *title = commandLine.eMode == CommandLine::kModeOptions ? kOptionsTitle : kAboutTitle;
    bool const game = commandLine.eMode == CommandLine::kModeGame;
    if (game) {
        title = kGameTitle;
        width = settings.bFullscreen ? settings.iResWidth : settings.iWindowResWidth;
        height = settings.bFullscreen ? settings.iResHeight : settings.iWindowResHeight;
    }
    // The last argument makes only the game window resizable, and Create also tries OpenGL for
    // that kind alone. A game size left at 0 makes Create use half the desktop.
    if (!pWindow->Create(width, height, title, game))
        return false;
    PassContainers();
    return true;
}

void FrontEnd::StartMode(StartupSettings const &settings, CommandLine const &commandLine)
{
    char const *packURL = commandLine.sPackURL.GetBuffer();
    switch (commandLine.eMode) {
    case CommandLine::kModeGame:
        KVRClient_SetFullscreen(settings.bFullscreen);
        KVRClient_SetClientType(PlayerClient::kClientTypeGame);
        // A null first argument means that no start-up pack could be opened.
        KVRClient_LoadPack(commandLine.sStartupPack.IsEmpty() ? nullptr
                                                              : commandLine.sStartupPack.GetBuffer(),
                           packURL, nullptr);
        break;
    case CommandLine::kModeOptions:
        KVRClient_SetFullscreen(false);
        KVRClient_SetClientType(PlayerClient::kClientTypeOptions);
        KVRClient_DisplayOption(packURL);
        break;
    case CommandLine::kModeAbout:
        KVRClient_SetFullscreen(false);
        KVRClient_SetClientType(PlayerClient::kClientTypeAbout);
        KVRClient_DisplayAbout(packURL);
        break;
    }
}

int FrontEnd::Shutdown(CommandLine const &commandLine)
{
    int exitCode = 0;
    // The failure text is read before KVRClient_Shutdown, while the client still exists.
    PlayerClient *client = PlayerClient::GetCurrent();
    if (client != nullptr && client->HasStartFailed()) {
        // Name what the user gave first; the default pack it fell back to
        // failed too.
        String text("Vantile: cannot start ");
        if (!commandLine.sPackProblem.IsEmpty()) {
            text += commandLine.sRequestedPack;
            text += ": ";
            text += commandLine.sPackProblem;
            text += "; nor the default pack, ";
        }
        text += client->GetStartFailure();
        std::fprintf(stderr, "%s\n", text.GetBuffer());
        exitCode = 1;
    }
    KVRClient_Shutdown();
    return exitCode;
}

int FrontEnd::Run(int argc, char const *const *argv)
{
    // Declared here so that the window is destroyed only after the inner Run has shut down the
    // client using it.
    MainWindow window;
    return Run(argc, argv, window);
}

int FrontEnd::Run(int argc, char const *const *argv, MainWindow &window)
{
    String const extra = CommandLine::FindExtraArgument(argc, argv);
    // Refused before any settings are read or the engine starts. An unquoted path with a blank
    // ends up here too: my game.kpx arrives as two arguments, and "game.kpx" is reported.
    if (!extra.IsEmpty()) {
        std::fprintf(stderr,
                     "Vantile: the player runs one pack; '%s' is one argument too many (a path that holds "
                     "blanks goes in quotes)\n",
                     extra.GetBuffer());
        return 2;
    }
    StartupSettings settings;
    settings.Load();
    CommandLine commandLine;
    commandLine.Parse(CommandLine::Join(argc, argv));

    if (!CreateClient(settings)) {
        KVRClient_Shutdown();
        return 1;
    }
    // The client's log is open now.
    if (!commandLine.sPackProblem.IsEmpty())
        EngineCore::Log::WarningF(EngineCore::LogCategory::kClientTraffic, "%s: %s; starting %s instead",
                                  commandLine.sRequestedPack.GetBuffer(),
                                  commandLine.sPackProblem.GetBuffer(), commandLine.sPackPath.GetBuffer());
    pWindow = &window;
    if (CreateWindow(settings, commandLine)) {
        StartMode(settings, commandLine);
        while (!bQuitRequested && RunLoopIteration()) {
        }
    }
    // Also reached when the window could not be created, since the client has been initialized by
    // then.
    int exitCode = Shutdown(commandLine);
    pWindow = nullptr;
    return exitCode;
}

} // namespace Tovarin::ClientCore

extern "C" int VantileMain(int argc, char const *const *argv)
{
    // The player draws through OpenGL: the system's driver, or the software
    // renderer where there is none (and with no display at all).
    Tovarin::ClientCore::SetNullGraphicsDriverForced(false);
    // Standard error carries the player's own lines: OpenAL's messages (as
    // when it finds no sound card) stay off unless ALSOFT_LOGLEVEL asks for
    // them; the log says which sound output is used. Set before any thread
    // starts, and before OpenAL reads it when the sound device opens.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    Tovarin::ClientCore::FrontEnd frontEnd;
    return frontEnd.Run(argc, argv);
}
