#pragma once

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/StartupSettings.h"
#include "app/WindowMessage.h"

#include <cstdint>

namespace Tovarin::ClientCore {

// The player program: reads the start-up settings and the command line,
// creates the one client, opens the player window and runs the loop that
// pumps one window message, applies activation changes, sleeps while the
// fullscreen game is in the background and runs the client frame step,
// until the client stops or the window closes. The window procedure
// forwards activation to the game's "Menu" AI model, resizes to the client's
// containers, and swallows system keys.
class FrontEnd
{
public:
    // The client operations the front end calls; the exported C interface
    // by default. Tests put recorders in their place.
    struct ClientCalls
    {
        bool (*pIsFullScreen)();
        bool (*pStopped)();
        bool (*pSendEventToCurrentUser)(char const *aiModel, char const *handler, int argCount,
                                        void const *args);
        void (*pSetFullscreen)(bool fullscreen);
        void (*pSetInputContainer)(void *window, int left, int top, int right, int bottom);
        void (*pSetGraphicContainer)(void *window, int left, int top, int right, int bottom);
        void (*pPause)(bool pause);
        bool (*pRunOneFrame)();
        bool (*pHasClient)();
    };

    static constexpr int32_t kActivationDelay = 3;
    static constexpr int32_t kBackgroundSleepMilliseconds = 100;
    static constexpr char const *kMenuModel = "Menu";
    static constexpr char const *kWillPauseHandler = "onApplicationWillPause";
    static constexpr char const *kHasResumedHandler = "onApplicationHasResumed";

    FrontEnd();
    explicit FrontEnd(ClientCalls const &calls);

    // The whole program; returns the exit code: 0 after a normal run, 1
    // when the engine or the pack could not be started.
    int Run(int argc, char const *const *argv);
    // The same in the given window.
    int Run(int argc, char const *const *argv, MainWindow &window);

    // The window procedure: true when the message goes on to the default
    // processing.
    bool MainWindowProc(WindowMessage const &message);
    // Dispatches at most one message of the main window.
    bool PumpOneMessage();
    void HandleActivationChange();
    // One turn of the main loop; false once quit is requested.
    bool RunLoopIteration();

    void SetWindow(MainWindow *window) { pWindow = window; }
    bool IsQuitRequested() const { return bQuitRequested; }
    bool IsActivationPending() const { return bActivationPending; }
    bool IsPendingReactivation() const { return bPendingTarget; }
    int32_t GetActivationCountdown() const { return iActivationCountdown; }
    int32_t GetIdleSleep() const { return iIdleSleep; }

private:
    void PassContainers();
    void Deactivate();
    void Reactivate();
    bool CreateClient(StartupSettings const &settings);
    bool CreateWindow(StartupSettings const &settings, CommandLine const &commandLine);
    void StartMode(StartupSettings const &settings, CommandLine const &commandLine);
    int Shutdown(CommandLine const &commandLine);

    ClientCalls oCalls;
    MainWindow *pWindow = nullptr;
    bool bQuitRequested = false;
    bool bWasFullscreen = false;
    bool bActivationPending = false;
    bool bPendingTarget = false;
    int32_t iActivationCountdown = kActivationDelay;
    int32_t iIdleSleep = 0;
    int32_t iBusy = 0;
};

} // namespace Tovarin::ClientCore

// The program's entry inside the player library: the Vantile executable
// only calls this.
extern "C" __attribute__((visibility("default"))) int VantileMain(int argc, char const *const *argv);
