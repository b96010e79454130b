// Movie files: the input is an Ogg file, loaded through the resource factory
// as the player loads a movie of a pack, then played for a few seconds of
// passes of the movie player thread (held, so that the harness steps it),
// the renderer asking for its texture and the sound device taking its sound
// after each pass.
#include "ResourceFuzz.h"
#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kMovieFuzzPasses = 60;
constexpr float kMovieFuzzPassSeconds = 0.05f;

// The thread started by the first movie is parked for good.
void HoldPlayerThread(Tovarin::EngineCore::MOVPlayerThread &thread)
{
    static bool held = false;
    if (held || !thread.IsRunning())
        return;
    thread.SetWantPause();
    while (thread.IsRunning() && !thread.IsPaused())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    held = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    using namespace Tovarin::EngineCore;
    Resource *resource = ResourceFuzz::Load(Resource::kTypeMovie, "FuzzMovie", "ogg", data, size);
    if (resource == nullptr)
        return 0;
    auto *movie = static_cast<MOVMovie *>(resource);
    MOVPlayerThread &thread = Kernel::GetInstance()->GetMoviePlayer()->GetPlayerThread();
    HoldPlayerThread(thread);
    movie->EnableTransparentColorKey(GFXColor().SetR8G8B8A8(0x00FF0010u));
    movie->GetTexture();
    for (int pass = 0; pass < kMovieFuzzPasses; ++pass) {
        thread.RunOneFrame(kMovieFuzzPassSeconds);
        movie->GetTexture();
        movie->GetPlaybackProgress();
        if (movie->IsDecodedAudioBufferReady())
            movie->ClearDecodedAudioBuffer();
        if (pass == kMovieFuzzPasses / 2) {
            movie->Stop();
            movie->GetTexture();
            movie->Play();
        }
    }
    movie->DisableTransparentColorKey();
    movie->Release();
    return 0;
}
