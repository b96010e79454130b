#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class GFXTexture;
class MOVMovie;

// Steps every registered movie about once a millisecond. It runs while at
// least one movie is registered: registration through the player starts
// it, and it ends by itself once its list is empty.
class MOVPlayerThread : public Thread
{
public:
    static constexpr uint32_t kReservedMovieCount = 32;

    MOVPlayerThread();
    // Asks the thread to end and waits until it has.
    ~MOVPlayerThread() override;

    // List changes under the list lock; neither starts the thread.
    bool RegisterMovie(MOVMovie *movie);
    void UnregisterMovie(MOVMovie *movie);
    bool IsMovieRegistered(MOVMovie *movie);
    // Starts the thread unless it runs; a thread that decided to end is
    // waited for first, so that a movie registered meanwhile is stepped.
    bool StartIfIdle();
    void StopAndWait();

    // One pass over the registered movies, `dt` seconds after the previous
    // one; false when the list is empty.
    bool RunOneFrame(float dt);

protected:
    unsigned int Run() override;

private:
    bool EndIfEmpty();

    Thread::Mutex oListLock;
    Array<MOVMovie *> aMovies;
    // Set under the list lock by the pass that found the list empty.
    std::atomic<bool> bEnding{false};
    Timer oTimer;
};

// Opens movies and owns the movie player thread.
class MOVPlayer
{
public:
    // Capability flags; both clear on this platform. With the first set the
    // game plays no overlay movie of its own.
    static constexpr uint32_t kCapsNativeOverlayOnly = 0x1;
    static constexpr uint32_t kCapsNativeOverlayPlayer = 0x2;

    MOVPlayer() = default;
    ~MOVPlayer();
    MOVPlayer(MOVPlayer const &) = delete;
    MOVPlayer &operator=(MOVPlayer const &) = delete;

    bool Init();
    uint32_t GetCaps() const { return iCaps; }
    bool IsInitialized() const { return bInitialized; }
    // A movie resource ready to play with one reference for the caller, or
    // null when it cannot be opened.
    MOVMovie *OpenMovie(String const &name);
    MOVMovie *OpenExternalMovie(String const &path);
    bool RegisterMovie(MOVMovie *movie);
    void UnregisterMovie(MOVMovie *movie);
    MOVPlayerThread &GetPlayerThread() { return oThread; }

    // The texture of a movie the platform's own player shows over the
    // frame; null when there is none.
    GFXTexture *GetNativeOverlayPlayerTexture() const { return nullptr; }
    // Set while the platform forbids overlay movies of the game's own.
    bool IsSuppressed() const { return (iCaps & kCapsNativeOverlayOnly) != 0; }
    void SetSuppressed(bool suppressed)
    {
        iCaps = suppressed ? (iCaps | kCapsNativeOverlayOnly) : (iCaps & ~kCapsNativeOverlayOnly);
    }

    // The platform's own overlay player: there is none here.
    bool Internal_StartNativeOverlayPlayer(String const &) { return false; }
    bool Internal_IsNativeOverlayPlayerRunning() const { return false; }
    void Internal_PauseNativeOverlayPlayer(bool) {}
    void Internal_StopNativeOverlayPlayer() {}
    void Internal_Update() {}
    void Internal_UpdateCaps() { iCaps = 0; }

private:
    uint32_t iCaps = 0;
    bool bInitialized = true;
    MOVPlayerThread oThread;
};

} // namespace Tovarin::EngineCore
