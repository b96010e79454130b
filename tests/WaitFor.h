#pragma once

// Waiting in tests for work that another thread does (a pack opened by the
// file manager, a sound mixed by the audio thread, a picture decoded): a
// test waits for the state it needs, with a bound, never for a count of
// frames or a fixed sleep, so that a busy machine makes it slower, not
// wrong.

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport {

// Generous: only a test that would otherwise fail waits this long.
constexpr std::chrono::milliseconds kWaitLimit{30000};

// Runs `step` (when given) and asks `done` until it answers true, pausing
// a moment between turns; false when `limit` passed first. `done` is asked
// once more at the end, so a state reached during the last pause counts.
inline bool WaitFor(std::function<bool()> const &done, std::function<void()> const &step = nullptr,
                    std::chrono::milliseconds limit = kWaitLimit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (step)
            step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace TestSupport
