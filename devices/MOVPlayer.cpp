/*
 * Advances registered movies on a background thread and opens movies through the resource factory.
 * Registering puts a movie in a list guarded by one lock, then starts the thread if it is idle.
 * Each pass walks the list under that lock and steps a movie only if the movie's own lock is free.
 * A pass that finds the list empty makes the thread end, and the next registration waits for that
 * exit before starting it again. The list holds bare pointers, so a movie must be unregistered
 * before it is destroyed.
 */
#include "devices/MOVPlayer.h"

#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "kernel/Kernel.h"

#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

constexpr auto kPlayerSleep = std::chrono::milliseconds(1);

} // namespace

// ---------------------------------------------------------------------------
// The player thread

MOVPlayerThread::MOVPlayerThread()
{
    SetName("MOVPlayerThread");
    aMovies.Reserve(kReservedMovieCount);
}

MOVPlayerThread::~MOVPlayerThread() { StopAndWait(); }

bool MOVPlayerThread::RegisterMovie(MOVMovie *movie)
{
    if (movie == nullptr)
        return false;
    oListLock.Lock();
    bool const added = aMovies.AddIfNotPresent(movie);
    oListLock.Unlock();
    return added;
}

void MOVPlayerThread::UnregisterMovie(MOVMovie *movie)
{
    // A pass holds this lock from start to end, so once this returns no step is running on the
    // movie and none will follow.
    oListLock.Lock();
    aMovies.Remove(movie);
    oListLock.Unlock();
}

bool MOVPlayerThread::IsMovieRegistered(MOVMovie *movie)
{
    oListLock.Lock();
    bool const found = aMovies.Contains(movie);
    oListLock.Unlock();
    return found;
}

bool MOVPlayerThread::StartIfIdle()
{
    oListLock.Lock();
    // The ending thread takes the list lock no more: waiting here for it to
    // leave holds nobody up.
    if (bEnding.load()) {
        while (IsRunning())
            std::this_thread::sleep_for(kPlayerSleep);
        bEnding.store(false);
    }
    bool started = true;
    if (!IsRunning()) {
        oTimer.Reset();
        started = Start();
    }
    oListLock.Unlock();
    return started;
}

void MOVPlayerThread::StopAndWait()
{
    // Run tests the request only between passes. The caller must not hold the list lock, or the
    // pass could not finish and this would wait forever.
    SetWantStop();
    while (IsRunning())
        std::this_thread::sleep_for(kPlayerSleep);
}

bool MOVPlayerThread::RunOneFrame(float dt)
{
    oListLock.Lock();
    if (aMovies.IsEmpty()) {
        oListLock.Unlock();
        return false;
    }
    for (uint32_t i = 0; i < aMovies.GetCount(); ++i) {
        MOVMovie *movie = aMovies[i];
        // A movie without a picture stream never gets a frame rate.
        if (!(movie->GetFrameRate() > 0.0f))
            continue;
        uint32_t const flags = movie->GetFlags();
        uint32_t const halted =
            MOVMovie::kFlagPaused | MOVMovie::kFlagStopRequested | MOVMovie::kFlagBuffering;
        if ((flags & halted) == 0) {
            // A movie busy on another thread misses the pass rather than holding up the others;
            // this dt is not carried over to its next step.
            if (movie->TryLock()) {
                movie->StepPlaying(dt);
                movie->Unlock();
            }
        } else if ((flags & MOVMovie::kFlagBuffering) != 0 && movie->TryLock()) {
            movie->StepBuffering();
            movie->Unlock();
        }
    }
    oListLock.Unlock();
    return true;
}

// Decided under the list lock, so that a registration either comes first
// and keeps the thread, or comes after and finds it ending.
bool MOVPlayerThread::EndIfEmpty()
{
    oListLock.Lock();
    bool const empty = aMovies.IsEmpty();
    if (empty) {
        bEnding.store(true);
        SetWantStop();
    }
    oListLock.Unlock();
    return empty;
}

unsigned int MOVPlayerThread::Run()
{
    oTimer.Reset();
    while (!GetWantStop()) {
        oTimer.Update();
        float const dt = oTimer.GetElapsed();
        oTimer.Reset();
        // A movie may be registered after RunOneFrame lets go of the lock, so EndIfEmpty looks
        // again and the loop goes on if the list has filled.
        if (!RunOneFrame(dt) && EndIfEmpty())
            break;
        std::this_thread::sleep_for(kPlayerSleep);
        CheckWantPause();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The player

MOVPlayer::~MOVPlayer() { oThread.StopAndWait(); }

bool MOVPlayer::Init()
{
    // Also undoes an earlier SetSuppressed(true).
    iCaps = 0;
    bInitialized = true;
    return true;
}

MOVMovie *MOVPlayer::OpenMovie(String const &name)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    if (factory == nullptr)
        return nullptr;
    Resource *resource =
        factory->GetResource(Resource::kTypeMovie, kernel->GetPackName() + name, String(), false);
    return static_cast<MOVMovie *>(resource);
}

MOVMovie *MOVPlayer::OpenExternalMovie(String const &path)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory == nullptr)
        return nullptr;
    auto *movie = static_cast<MOVMovie *>(factory->CreateTemporaryResource(Resource::kTypeMovie));
    if (movie == nullptr)
        return nullptr;
    // On failure the reference from the factory is given back here, so the caller has nothing to
    // release.
    if (!movie->LoadExternal(path)) {
        movie->Release();
        return nullptr;
    }
    return movie;
}

bool MOVPlayer::RegisterMovie(MOVMovie *movie)
{
    // Adding fails both for null and for a movie already listed. The second test tells them apart:
    // a duplicate counts as registered and still makes sure that the thread runs.
    if (!oThread.RegisterMovie(movie) && !oThread.IsMovieRegistered(movie))
        return false;
    return oThread.StartIfIdle();
}

void MOVPlayer::UnregisterMovie(MOVMovie *movie) { oThread.UnregisterMovie(movie); }

} // namespace Tovarin::EngineCore
